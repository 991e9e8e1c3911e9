# SQLite layer on real SQLCipher files; both also run under AddressSanitizer (statement lifetimes).
sonavert_add_test(tst_sqlite3db LIBS foundation ASAN)
sonavert_add_test(tst_sqlite3cursor LIBS foundation ASAN)
