# Pages over their models: the batch progress pages, the export pages, the projects page, the
# language-model dialog.
sonavert_add_test(tst_qmlpages SOURCES tst_qmlpages.cpp QmlPageFakes.h PagesFixture.h
  LIBS sonavert_qml_testres appcore Qt5::QuickTest GUI)
if(TARGET tst_qmlpages)
  target_compile_definitions(tst_qmlpages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/pages"
    SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/shots")
endif()
