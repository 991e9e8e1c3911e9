# Clipboard, pictures, rich-text documents and a QML window need a GUI application on a display.
sonavert_add_test(tst_baseutil LIBS foundation GUI)
