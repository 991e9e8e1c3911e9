# Pages over their models: the batch progress pages, the projects page, the language-model dialog.
sonavert_add_test(tst_qmlpages SOURCES tst_qmlpages.cpp qmltestcontext.h QmlPageFakes.h
  LIBS sonavert_qml_testres projects Qt5::QuickTest Qt5::Quick Qt5::Qml GUI)
if(TARGET tst_qmlpages)
  target_compile_definitions(tst_qmlpages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/pages")
endif()
