# The real program driven like a user: a model installed through the language dialog, three files converted at once, one project deleted.
sonavert_add_app_test(tst_batchrun SOURCES tst_batchrun.cpp AppDriver.h BatchLayout.h ExportLayout.h MainWindowLayout.h
  LIBS projects DEPENDS testmodel TIMEOUT 300)
