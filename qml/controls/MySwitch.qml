import QtQuick 2.9
import QtQuick.Controls 2.2

Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 26
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 13
        color: control.checked ? "#02BAFF" : "#ffffff"
        border.color: control.checked ? "#02BAFF" : "#cccccc"

        Rectangle {
            x: control.checked ? parent.width - width : 0
            width: 26
            height: 26
            radius: 13
            color: control.down ? "#cccccc" : "#ffffff"
            border.color: control.checked ? (control.down ? "#04AFEF" : "#02BAFF") : "#999999"
        }
    }
}
