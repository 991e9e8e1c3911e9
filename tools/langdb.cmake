# Turns an SQL script into an SQLite file; speech/ builds its seed language list with it.
add_executable(make_lang_db ${CMAKE_CURRENT_LIST_DIR}/make_lang_db.cpp)
target_link_libraries(make_lang_db PRIVATE sonavert_flags PkgConfig::SQLCIPHER)
