import QtQuick 2.9
import QtQuick.Window 2.0

Window {
    visible: true
    this is not QML
}
