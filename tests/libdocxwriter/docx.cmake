sonavert_add_test(tst_docxdocument SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_docxdocument.cpp
  LIBS libdocxwriter PkgConfig::MINIZIP PkgConfig::PUGIXML ASAN TIMEOUT 120)
