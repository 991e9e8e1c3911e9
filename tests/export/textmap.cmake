sonavert_add_test(tst_pdftextmapdevice SOURCES tst_pdftextmapdevice.cpp PdfTools.h LIBS export sonavert_export_testres
                  ASAN ENV QT_QPA_PLATFORM=offscreen)
