# A 20,000-segment project to DOCX against pandoc converting its text export.
add_executable(bench_docx ${CMAKE_CURRENT_LIST_DIR}/bench_docx.cpp)
target_link_libraries(bench_docx PRIVATE sonavert_flags export)
