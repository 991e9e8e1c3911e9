sonavert_add_test(tst_docxdocument SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_docxdocument.cpp
  LIBS libdocxwriter PkgConfig::MINIZIP PkgConfig::PUGIXML ASAN TIMEOUT 120)
include(${PROJECT_SOURCE_DIR}/cmake/SonavertLocaleTests.cmake)
sonavert_add_locale_test(tst_docxdocument ar_EG ARGS creationDateInAsciiDigits)
