# The QML screens, images and the translation catalogue, compiled into the program as resources.
set(SONAVERT_QML_RESOURCES ${PROJECT_SOURCE_DIR}/qml/qml.qrc)
