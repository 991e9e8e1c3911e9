# Peak memory of a 6-file batch conversion against a 2-file batch, each in a fresh process.
add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/bench_batch.cpp)
target_link_libraries(bench_batch PRIVATE sonavert_flags projects Qt5::Gui)
target_compile_definitions(bench_batch PRIVATE SONAVERT_TESTMODEL_DIR="${SONAVERT_TESTMODEL_DIR}")
add_dependencies(bench_batch testmodel)
