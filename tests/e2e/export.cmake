# The real program driven like a user: two projects exported from the projects page, as text and as HTML.
if(TARGET sonavert)
  sonavert_add_test(tst_exportrun SOURCES tst_exportrun.cpp AppDriver.h ExportLayout.h MainWindowLayout.h
    LIBS export Qt5::Gui GUI TIMEOUT 180)
  if(TARGET tst_exportrun)
    add_dependencies(tst_exportrun sonavert)
    target_compile_definitions(tst_exportrun PRIVATE SONAVERT_APP="$<TARGET_FILE:sonavert>")
  endif()
endif()
