# Clipboard, pictures, rich-text documents and QML need a GUI application: the offscreen platform serves.
sonavert_add_test(tst_baseutil LIBS foundation ENV QT_QPA_PLATFORM=offscreen)
