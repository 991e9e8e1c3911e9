# Recognition of a 10-minute recording through the ring and the recognition thread, against
# feeding the same PCM straight to the library in one loop.
add_executable(bench_vosk ${CMAKE_CURRENT_LIST_DIR}/bench_vosk.cpp)
target_link_libraries(bench_vosk PRIVATE sonavert_flags speech Qt5::Core)
target_compile_definitions(bench_vosk PRIVATE SONAVERT_TESTMODEL_DIR="${SONAVERT_TESTMODEL_DIR}")
add_dependencies(bench_vosk testmodel)
