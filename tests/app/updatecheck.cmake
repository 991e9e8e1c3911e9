sonavert_add_test(tst_updatecheck SOURCES tst_updatecheck.cpp ${PROJECT_SOURCE_DIR}/tests/qml/qmltestcontext.h
  LIBS appcore sonavert_qml_testres GUI TIMEOUT 120)
if(TARGET tst_updatecheck)
  target_include_directories(tst_updatecheck PRIVATE ${PROJECT_SOURCE_DIR}/tests/qml)
endif()
