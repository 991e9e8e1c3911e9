# Two instances of the real program on one HOME: the second may not delete the project the first has open.
sonavert_add_app_test(tst_twoinstancesrun SOURCES tst_twoinstancesrun.cpp AppDriver.h MainWindow.h MainWindowLayout.h
  LIBS export TIMEOUT 180)
