# The real program driven like a user: two projects exported from the projects page, as text and as HTML.
sonavert_add_app_test(tst_exportrun SOURCES tst_exportrun.cpp AppDriver.h ExportDriver.h ExportLayout.h MainWindowLayout.h
  LIBS export TIMEOUT 180)
