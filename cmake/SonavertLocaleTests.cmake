# sonavert_add_locale_test(<test> <locale> ARGS ...): runs the test program <test> again, with ARGS,
# as a user of <locale> (one of SONAVERT_TEST_LOCALES, for example ar_EG) has it: LANG and LC_ALL
# set to <locale>.UTF-8, whose data the build made in SONAVERT_LOCALE_DIR, so nothing on the
# machine changes.
include_guard(GLOBAL)

function(sonavert_add_locale_test test locale)
  cmake_parse_arguments(L "" "" "ARGS" ${ARGN})
  if(NOT TARGET ${test} OR NOT TEST ${test})
    return()
  endif()
  set(name ${test}_${locale})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/common/run-test $<TARGET_FILE:${test}> ${L_ARGS})
  get_test_property(${test} ENVIRONMENT env)
  if(NOT env)
    set(env "")
  endif()
  list(APPEND env LOCPATH=${SONAVERT_LOCALE_DIR} LANG=${locale}.UTF-8 LC_ALL=${locale}.UTF-8 LANGUAGE=
    SONAVERT_TEST_LOCALE=${locale})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
endfunction()
