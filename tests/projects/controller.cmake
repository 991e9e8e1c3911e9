sonavert_add_test(tst_projectmaincontroller LIBS projects TIMEOUT 600
  ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
add_dependencies(tst_projectmaincontroller testmodel)
sonavert_add_test(tst_projectrecording LIBS projects TIMEOUT 300 ENV QT_QPA_PLATFORM=offscreen)
add_dependencies(tst_projectrecording testmodel)
sonavert_add_test(tst_projectlive LIBS projects TIMEOUT 300 ENV QT_QPA_PLATFORM=offscreen)
add_dependencies(tst_projectlive testmodel)
if(TARGET tst_projectmaincontroller)
  target_compile_definitions(tst_projectmaincontroller PRIVATE SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
endif()
# A conversion killed and resumed by fresh processes, and a project entered by two processes.
sonavert_add_test(tst_projectprocesses LIBS projects TIMEOUT 600
  ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
add_dependencies(tst_projectprocesses testmodel)
if(TARGET tst_projectprocesses)
  target_compile_definitions(tst_projectprocesses PRIVATE SONAVERT_PRODB_KEY="${SONAVERT_PRODB_KEY}")
endif()
