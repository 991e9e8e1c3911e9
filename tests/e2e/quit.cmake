# The real program driven like a user: every way out stores the open edit, and a compact window
# closed by the window manager brings the main window back.
sonavert_add_app_test(tst_quitrun SOURCES tst_quitrun.cpp AppDriver.h MainWindow.h MainWindowLayout.h
  LIBS export DEPENDS testmodel TIMEOUT 300)
