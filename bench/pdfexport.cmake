# 20,000 segments exported to PDF, in pages per second and file size, against LibreOffice
# converting the DOCX export. Linked with the program's own resources, so it paints what the
# program paints.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/pdfexport_res ${CMAKE_CURRENT_BINARY_DIR}/pdfexport_res)
add_executable(bench_pdfexport ${CMAKE_CURRENT_LIST_DIR}/bench_pdfexport.cpp)
target_link_libraries(bench_pdfexport PRIVATE sonavert_flags export bench_pdfexport_res Qt5::Gui Qt5::Test)
