# A 20,000-segment project exported to TXT and to HTML, in segments per second.
add_executable(bench_exporttext ${CMAKE_CURRENT_LIST_DIR}/bench_exporttext.cpp)
target_link_libraries(bench_exporttext PRIVATE sonavert_flags export)
