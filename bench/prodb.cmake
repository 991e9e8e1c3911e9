# Segments stored and read through the project database against the same work on the C interface.
add_executable(bench_prodb ${CMAKE_CURRENT_LIST_DIR}/bench_prodb.cpp)
target_link_libraries(bench_prodb PRIVATE sonavert_flags projects Qt5::Core)
