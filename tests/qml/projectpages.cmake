# The pages on real projects: the controller, its models and the generated speech model.
sonavert_add_test(tst_projectpages SOURCES tst_projectpages.cpp FakeUpdateCheck.h PagesFixture.h RichTextFixture.h
  LIBS sonavert_qml_testres appcore Qt5::QuickTest ZLIB::ZLIB GUI TIMEOUT 600 ENV SDL_AUDIODRIVER=dummy)
if(TARGET tst_projectpages)
  target_compile_definitions(tst_projectpages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/projectpages")
  add_dependencies(tst_projectpages testmodel)
endif()
