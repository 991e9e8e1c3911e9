# 12,000 bubbles painted to PDF through the text-layer device, without a link and with links whose
# addresses look like the file's structure; the time ratio against the plain file (target <= 1.2).
add_executable(bench_pdflinks ${CMAKE_CURRENT_LIST_DIR}/bench_pdflinks.cpp)
target_link_libraries(bench_pdflinks PRIVATE sonavert_flags export bench_pdfexport_res Qt5::Gui Qt5::Test)
