import QtQuick 2.9
import QtQuick.Controls 2.2

ProgressBar {
    id: control

    padding: 1

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 6
        color: "#e6e6e6"
        radius: 3
    }

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: 4

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: "#02BAFF"
        }
    }
}
