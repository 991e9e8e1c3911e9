# The real program driven like a user: a model installed through the language dialog, three files converted at once, one project deleted.
if(TARGET sonavert)
  sonavert_add_test(tst_batchrun SOURCES tst_batchrun.cpp AppDriver.h BatchLayout.h ExportLayout.h MainWindowLayout.h
    LIBS projects Qt5::Gui GUI TIMEOUT 300)
  if(TARGET tst_batchrun)
    add_dependencies(tst_batchrun sonavert testmodel)
    target_compile_definitions(tst_batchrun PRIVATE
      SONAVERT_APP="$<TARGET_FILE:sonavert>" SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
  endif()
endif()
