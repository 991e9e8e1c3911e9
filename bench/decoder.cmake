# Decoding speed against the ffmpeg command line, and peak memory against input length.
add_executable(bench_decoder ${CMAKE_CURRENT_LIST_DIR}/bench_decoder.cpp)
target_link_libraries(bench_decoder PRIVATE sonavert_flags speech Qt5::Core)
