# Rich text of a highlight goes through a text document, which needs a GUI application.
sonavert_add_test(tst_voskresultstore LIBS projects ENV QT_QPA_PLATFORM=offscreen)
