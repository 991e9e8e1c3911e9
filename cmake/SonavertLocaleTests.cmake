# sonavert_add_locale_test(<test> <locale> ARGS ...): runs the test program <test> again, with ARGS,
# as a user of <locale> (for example ar_EG) has it: LANG and LC_ALL set to <locale>.UTF-8, whose
# data localedef makes in the build folder first, so nothing on the machine changes. Without
# localedef the data step is skipped; Qt still takes its locale from LANG, the C library stays C.
include_guard(GLOBAL)

set(SONAVERT_LOCALE_DIR ${PROJECT_BINARY_DIR}/locales)

function(sonavert_add_locale_test test locale)
  cmake_parse_arguments(L "" "" "ARGS" ${ARGN})
  if(NOT TARGET ${test} OR NOT TEST ${test})
    return()
  endif()
  set(setup sonavert_locale_${locale})
  # One data step per locale for the whole tree (a test name is known only in its own folder).
  get_property(made GLOBAL PROPERTY ${setup})
  if(NOT made)
    set_property(GLOBAL PROPERTY ${setup} TRUE)
    add_test(NAME ${setup} COMMAND sh -c
      "command -v localedef >/dev/null || { echo 'localedef is missing: ${locale}.UTF-8 is not made'; exit 77; }; mkdir -p '${SONAVERT_LOCALE_DIR}' && localedef -i ${locale} -f UTF-8 '${SONAVERT_LOCALE_DIR}/${locale}.UTF-8'")
    set_tests_properties(${setup} PROPERTIES FIXTURES_SETUP ${setup} SKIP_RETURN_CODE 77 TIMEOUT 120)
  endif()
  set(name ${test}_${locale})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/common/run-test $<TARGET_FILE:${test}> ${L_ARGS})
  get_test_property(${test} ENVIRONMENT env)
  if(NOT env)
    set(env "")
  endif()
  list(APPEND env LOCPATH=${SONAVERT_LOCALE_DIR} LANG=${locale}.UTF-8 LC_ALL=${locale}.UTF-8 LANGUAGE=
    SONAVERT_TEST_LOCALE=${locale})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED ${setup} TIMEOUT 120)
endfunction()
