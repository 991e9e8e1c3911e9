# The QML frame, controls and catalogue; the tests use the resources exactly as the program does.
include(${PROJECT_SOURCE_DIR}/qml/qml.cmake)
add_library(sonavert_qml_testres OBJECT ${SONAVERT_QML_RESOURCES})
target_link_libraries(sonavert_qml_testres PRIVATE Qt5::Core)

sonavert_add_test(tst_qmlcontrols SOURCES tst_qmlcontrols.cpp FakeUpdateCheck.h QuickTestSetup.h LIBS sonavert_qml_testres appcore Qt5::QuickTest GUI)
if(TARGET tst_qmlcontrols)
  target_compile_definitions(tst_qmlcontrols PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/quick")
endif()

sonavert_add_test(tst_qmlcatalogue SOURCES tst_qmlcatalogue.cpp QmlSources.h LIBS sonavert_qml_testres Qt5::Core ASAN)

sonavert_add_test(tst_mainwindow SOURCES tst_mainwindow.cpp FakeUpdateCheck.h LIBS sonavert_qml_testres appcore GUI)

sonavert_add_test(tst_qmlsetup SOURCES tst_qmlsetup.cpp QmlSources.h LIBS appcore Qt5::Quick GUI)
