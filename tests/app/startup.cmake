sonavert_add_test(tst_qmlmodulearchive LIBS appcore)

if(TARGET sonavert)
  # The real program, and the same start-up over a root window that cannot load.
  add_executable(sonavert_brokenqml ${PROJECT_SOURCE_DIR}/app/main.cpp ${CMAKE_CURRENT_LIST_DIR}/brokenqml/broken.qrc)
  target_link_libraries(sonavert_brokenqml PRIVATE appcore)
  set_target_properties(sonavert_brokenqml PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SONAVERT_TEST_BIN_DIR})
  sonavert_add_test(tst_startup LIBS Qt5::Core GUI TIMEOUT 120)
  add_dependencies(tst_startup sonavert sonavert_brokenqml)
  target_compile_definitions(tst_startup PRIVATE
    SONAVERT_APP="$<TARGET_FILE:sonavert>" SONAVERT_BROKEN_APP="$<TARGET_FILE:sonavert_brokenqml>")
endif()
