# Language list, its list model and language-model installation.
sonavert_add_test(tst_langdb LIBS speech ASAN)
sonavert_add_test(tst_vosklangitemmodel LIBS speech)
sonavert_add_test(tst_langmodelinstallthreadmgr LIBS speech ASAN TIMEOUT 180)
