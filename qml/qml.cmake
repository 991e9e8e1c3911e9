# The QML screens, images and the translation catalogue, compiled into the program as resources.
# Included by every target folder that needs them; the generated files go to that folder's build dir.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core LinguistTools)

set(_sonavert_qml_src ${PROJECT_SOURCE_DIR}/qml)
set(_sonavert_qml_gen ${CMAKE_CURRENT_BINARY_DIR}/sonavert_qml_gen)
file(MAKE_DIRECTORY ${_sonavert_qml_gen})

# The English catalogue: compiled from the source in the repository at build time.
set_source_files_properties(${_sonavert_qml_src}/sonavert_en_US.ts PROPERTIES OUTPUT_LOCATION ${_sonavert_qml_gen})
qt5_add_translation(_sonavert_qm ${_sonavert_qml_src}/sonavert_en_US.ts)

# Addresses of the maker's web site for the screens.
configure_file(${_sonavert_qml_src}/SiteConfig.js.in ${_sonavert_qml_gen}/SiteConfig.js @ONLY)

set(_sonavert_gen_qrc ${_sonavert_qml_gen}/sonavert_generated.qrc)
file(WRITE ${_sonavert_gen_qrc}.in
"<RCC>
    <qresource prefix=\"/\">
        <file alias=\"sonavert_en_US.qm\">${_sonavert_qm}</file>
        <file alias=\"SiteConfig.js\">${_sonavert_qml_gen}/SiteConfig.js</file>
    </qresource>
</RCC>
")
configure_file(${_sonavert_gen_qrc}.in ${_sonavert_gen_qrc} COPYONLY)
set_source_files_properties(${_sonavert_gen_qrc} PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(_sonavert_gen_rcc ${_sonavert_gen_qrc})

set(SONAVERT_QML_RESOURCES ${_sonavert_qml_src}/qml.qrc ${_sonavert_gen_rcc})
