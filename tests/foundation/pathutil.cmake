sonavert_add_test(tst_pathutil LIBS foundation)
