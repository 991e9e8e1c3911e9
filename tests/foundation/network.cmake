sonavert_add_test(tst_curlhelper SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_curlhelper.cpp
  LIBS foundation CURL::libcurl ASAN TIMEOUT 120)
sonavert_add_test(tst_downloadfilethread SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_downloadfilethread.cpp
  LIBS foundation CURL::libcurl ASAN TIMEOUT 120)
