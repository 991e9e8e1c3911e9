sonavert_add_test(tst_voskprodb LIBS projects ASAN)
sonavert_add_test(tst_speakermatch LIBS projects ASAN)
# The tests open the files with a connection of their own, so they need the project key too.
foreach(t tst_voskprodb tst_speakermatch)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
  endif()
endforeach()
