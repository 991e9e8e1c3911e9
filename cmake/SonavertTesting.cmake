# sonavert_add_test(<name> [SOURCES ...] LIBS ... [GUI] [ASAN] [TIMEOUT s] [ENV k=v ...] [LABELS ...])
# Every test runs with its own temporary HOME so none touches the user's folders.
# GUI tests run on a virtual display (Xvfb) of their own.
# The AddressSanitizer build (SONAVERT_ASAN) holds only the tests marked ASAN.
add_custom_target(asan_tests)
# Every test program links tests/common/CNumbersAtStart.cpp: numbers in the C convention from its
# application object on, as in the program.
add_library(sonavert_test_start OBJECT ${PROJECT_SOURCE_DIR}/tests/common/CNumbersAtStart.cpp)
target_link_libraries(sonavert_test_start PRIVATE sonavert_flags foundation)
# Test programs sit beside a link to the build's Resources, so "<exe dir>/../Resources" resolves as in the app.
set(SONAVERT_TEST_BIN_DIR ${PROJECT_BINARY_DIR}/tests/bin)
file(MAKE_DIRECTORY ${SONAVERT_TEST_BIN_DIR} ${SONAVERT_RESOURCES_DIR})
file(CREATE_LINK ${SONAVERT_RESOURCES_DIR} ${PROJECT_BINARY_DIR}/tests/Resources SYMBOLIC)
# The locales the tests run under, generated into the build folder from the system's locale
# sources (Debian's "locales"); nothing is changed system-wide. de_DE writes numbers with a
# decimal comma: tests switch to it to see what the C library does under it (CommaNumbers.h), and
# scripts/test runs the whole suite a second time under it. ar_EG is right-to-left and writes
# Arabic-Indic digits (sonavert_add_locale_test).
set(SONAVERT_LOCALE_DIR ${PROJECT_BINARY_DIR}/locale)
set(SONAVERT_COMMA_LOCALE de_DE.UTF-8)
set(SONAVERT_TEST_LOCALES de_DE ar_EG)
find_program(SONAVERT_LOCALEDEF localedef)
set(locale_files)
foreach(loc IN LISTS SONAVERT_TEST_LOCALES)
  if(NOT SONAVERT_LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/${loc})
    # Only the tests need it (scripts/setup brings it with them); the program still configures and builds.
    message(WARNING "The tests need localedef and the ${loc} locale source (Debian package locales).")
  endif()
  add_custom_command(OUTPUT ${SONAVERT_LOCALE_DIR}/${loc}.UTF-8/LC_NUMERIC
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SONAVERT_LOCALE_DIR}
    COMMAND ${SONAVERT_LOCALEDEF} -i ${loc} -f UTF-8 ${SONAVERT_LOCALE_DIR}/${loc}.UTF-8
    COMMENT "Generating the ${loc}.UTF-8 locale"
    VERBATIM)
  list(APPEND locale_files ${SONAVERT_LOCALE_DIR}/${loc}.UTF-8/LC_NUMERIC)
endforeach()
add_custom_target(testlocale ALL DEPENDS ${locale_files})

function(sonavert_add_test name)
  cmake_parse_arguments(T "GUI;ASAN" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES ${name}.cpp)
  endif()
  if(SONAVERT_ASAN AND NOT T_ASAN)
    # Still defined, so topics may refer to the target, but neither built nor run here.
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE sonavert_flags sonavert_test_start foundation Qt5::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SONAVERT_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE sonavert_flags sonavert_test_start foundation Qt5::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE
    SONAVERT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SONAVERT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    SONAVERT_TESTMODEL_DIR="${SONAVERT_TESTMODEL_DIR}"
    SONAVERT_LOCALE_DIR="${SONAVERT_LOCALE_DIR}"
    SONAVERT_COMMA_LOCALE="${SONAVERT_COMMA_LOCALE}")
  add_dependencies(${name} testlocale)
  set(runner ${PROJECT_SOURCE_DIR}/tests/common/run-test)
  add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Qt Test's own watchdog ends a test function after 300 s whatever CTest allows: one limit
  # for both, so a slow machine meets the time the test was given.
  set(env ${T_ENV} QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000)
  if(T_GUI)
    list(APPEND env SONAVERT_TEST_GUI=1)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_ASAN)
    add_dependencies(asan_tests ${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
