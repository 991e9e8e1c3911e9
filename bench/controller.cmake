# A whole file conversion through the open-project controller, against the same PCM fed straight
# to the library; peak memory for a 10- and a 40-minute file.
add_executable(bench_controller ${CMAKE_CURRENT_LIST_DIR}/bench_controller.cpp)
target_link_libraries(bench_controller PRIVATE sonavert_flags projects)
target_compile_definitions(bench_controller PRIVATE SONAVERT_TESTMODEL_DIR="${SONAVERT_TESTMODEL_DIR}")
add_dependencies(bench_controller testmodel)
