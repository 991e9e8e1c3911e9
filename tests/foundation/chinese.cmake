sonavert_add_test(tst_chineseconverter SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_chineseconverter.cpp
  LIBS foundation ASAN)
