# The seed language list: speech/lang.sql is turned into an SQLite file at build time and
# compiled into the speech library as the resource ":/qrc/lang.db".
# The resource is named "lang": code that reads it calls Q_INIT_RESOURCE(lang) first,
# because the speech library is static.
add_executable(make_lang_db ${CMAKE_CURRENT_LIST_DIR}/make_lang_db.cpp)
target_link_libraries(make_lang_db PRIVATE sonavert_flags PkgConfig::SQLCIPHER)

set(_langdb_dir ${CMAKE_CURRENT_BINARY_DIR}/langdb)
set(_langdb_sql ${PROJECT_SOURCE_DIR}/speech/lang.sql)
file(CONFIGURE OUTPUT ${_langdb_dir}/lang.qrc CONTENT
"<RCC>
  <qresource prefix=\"/qrc\">
    <file alias=\"lang.db\">lang.db</file>
  </qresource>
</RCC>
")

add_custom_command(OUTPUT ${_langdb_dir}/lang.db
  COMMAND make_lang_db ${_langdb_sql} ${_langdb_dir}/lang.db
  DEPENDS make_lang_db ${_langdb_sql}
  COMMENT "Building the seed language list"
  VERBATIM)
add_custom_command(OUTPUT ${_langdb_dir}/qrc_lang.cpp
  COMMAND Qt5::rcc --name lang --output ${_langdb_dir}/qrc_lang.cpp ${_langdb_dir}/lang.qrc
  DEPENDS ${_langdb_dir}/lang.qrc ${_langdb_dir}/lang.db
  WORKING_DIRECTORY ${_langdb_dir}
  VERBATIM)
add_custom_target(lang_db_resource DEPENDS ${_langdb_dir}/qrc_lang.cpp)

target_sources(speech PRIVATE ${_langdb_dir}/qrc_lang.cpp)
set_source_files_properties(${_langdb_dir}/qrc_lang.cpp TARGET_DIRECTORY speech
  PROPERTIES GENERATED TRUE SKIP_AUTOGEN TRUE)
add_dependencies(speech lang_db_resource)
