# The control bars, compact windows and highlights panel over the real controller and models.
sonavert_add_test(tst_qmlpanels SOURCES tst_qmlpanels.cpp FakeUpdateCheck.h QuickTestSetup.h LIBS sonavert_qml_testres appcore Qt5::QuickTest GUI
  ENV SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN=/nonexistent/capture.raw SDL_DISKAUDIOFILE=/dev/null)
if(TARGET tst_qmlpanels)
  target_compile_definitions(tst_qmlpanels PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/panels")
endif()

sonavert_add_test(tst_compactlive SOURCES tst_compactlive.cpp FakeUpdateCheck.h LIBS sonavert_qml_testres appcore GUI TIMEOUT 300)
if(TARGET tst_compactlive)
  add_dependencies(tst_compactlive testmodel)
endif()

sonavert_add_test(tst_recordrun SOURCES tst_recordrun.cpp FakeUpdateCheck.h LIBS sonavert_qml_testres appcore GUI TIMEOUT 300)
if(TARGET tst_recordrun)
  add_dependencies(tst_recordrun testmodel)
endif()
# These feed speech in real time and wait for its words on screen: they run alone, so a loaded
# machine does not starve them.
foreach(t tst_compactlive tst_recordrun)
  if(TEST ${t})
    set_tests_properties(${t} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
