# 20,000 segments exported to PDF, in pages per second, against LibreOffice converting the DOCX export.
add_executable(bench_pdfexport ${CMAKE_CURRENT_LIST_DIR}/bench_pdfexport.cpp)
target_link_libraries(bench_pdfexport PRIVATE sonavert_flags export Qt5::Gui Qt5::Test)
