sonavert_add_test(tst_voskprodb LIBS projects ASAN)
sonavert_add_test(tst_speakermatch LIBS projects ASAN)
# To prove that no error text shows the key, the test needs the key's text too.
target_compile_definitions(tst_voskprodb PRIVATE SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
