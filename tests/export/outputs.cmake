sonavert_add_test(tst_exportoutputs SOURCES tst_exportoutputs.cpp PdfTools.h
  LIBS export sonavert_export_testres ASAN TIMEOUT 300 ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
