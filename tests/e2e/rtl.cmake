# The real program under a right-to-left locale made for the run: the speech-rate slider against its
# labels, a dated project folder, a DOCX export's folder and creation date.
sonavert_add_app_test(tst_rtlrun SOURCES tst_rtlrun.cpp AppDriver.h ExportLayout.h MainWindow.h MainWindowLayout.h
  LIBS export DEPENDS testmodel TIMEOUT 240)
