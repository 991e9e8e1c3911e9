# The real program driven like a user: a conversion from the home page, playback, an edit kept over
# a restart, the project exported as PDF and DOCX.
sonavert_add_app_test(tst_convertrun SOURCES tst_convertrun.cpp AppDriver.h ExportDriver.h MainWindowLayout.h
  LIBS projects DEPENDS testmodel TIMEOUT 360)
