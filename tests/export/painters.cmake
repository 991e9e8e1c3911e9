# The page painters draw the bubble images from the program's resources.
include(${PROJECT_SOURCE_DIR}/qml/qml.cmake)
add_library(sonavert_export_testres OBJECT ${SONAVERT_QML_RESOURCES})
target_link_libraries(sonavert_export_testres PRIVATE Qt5::Core)

sonavert_add_test(tst_printexec SOURCES tst_printexec.cpp PdfTools.h LIBS export sonavert_export_testres ASAN
                  ENV QT_QPA_PLATFORM=offscreen)
sonavert_add_test(tst_printpreview LIBS export sonavert_export_testres ENV QT_QPA_PLATFORM=offscreen)
