# Peak memory of a 6-file batch conversion against a 2-file batch, each in a fresh process.
# Built beside the program, so the speaker model of the bundle ("../Resources") is found.
add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/bench_batch.cpp)
target_link_libraries(bench_batch PRIVATE sonavert_flags projects Qt5::Gui)
target_compile_definitions(bench_batch PRIVATE SONAVERT_TESTMODEL_DIR="${SONAVERT_TESTMODEL_DIR}")
set_target_properties(bench_batch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SONAVERT_BIN_DIR})
add_dependencies(bench_batch testmodel)
