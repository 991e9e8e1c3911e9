sonavert_add_test(tst_projectmanifest LIBS projects ASAN)
