sonavert_add_test(tst_ziputil SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ziputil.cpp
  LIBS foundation PkgConfig::LIBARCHIVE ASAN TIMEOUT 120)
