# A 20,000-segment project opened in the project page of the real window, against reading the
# same segments with the SQLite layer alone; needs a display.
if(NOT TARGET appcore)
  return()
endif()
include(${PROJECT_SOURCE_DIR}/qml/qml.cmake)
add_executable(bench_projectpage ${CMAKE_CURRENT_LIST_DIR}/bench_projectpage.cpp ${SONAVERT_QML_RESOURCES})
target_link_libraries(bench_projectpage PRIVATE sonavert_flags appcore)
