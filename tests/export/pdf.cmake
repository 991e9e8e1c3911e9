sonavert_add_test(tst_exportpdf SOURCES tst_exportpdf.cpp PdfTools.h LIBS export sonavert_export_testres ASAN ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
