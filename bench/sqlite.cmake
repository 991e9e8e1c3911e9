# The SQLite layer against the same work on the library's C interface.
add_executable(bench_sqlite ${CMAKE_CURRENT_SOURCE_DIR}/bench_sqlite.cpp)
target_link_libraries(bench_sqlite PRIVATE sonavert_flags foundation)
