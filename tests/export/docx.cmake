sonavert_add_test(tst_exportdocx SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_exportdocx.cpp
  LIBS export PkgConfig::MINIZIP PkgConfig::PUGIXML ASAN TIMEOUT 300
  ENV QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
target_include_directories(tst_exportdocx PRIVATE ${PROJECT_SOURCE_DIR}/tests/projects)
