# The real program driven like a user: a conversion from the home page, playback, an edit kept over a restart.
if(TARGET sonavert)
  sonavert_add_test(tst_convertrun SOURCES tst_convertrun.cpp AppDriver.h MainWindowLayout.h
    LIBS projects Qt5::Gui GUI TIMEOUT 240)
  if(TARGET tst_convertrun)
    add_dependencies(tst_convertrun sonavert testmodel)
    target_compile_definitions(tst_convertrun PRIVATE
      SONAVERT_APP="$<TARGET_FILE:sonavert>" SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
  endif()
endif()
