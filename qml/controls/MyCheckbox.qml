import QtQuick 2.9
import QtQuick.Controls 2.2

CheckBox {
    id: control

    property color color: "#02BAFF"
    property int indicatorWidth: 26

    padding: 0
    checked: false

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.indicatorWidth
        height: control.indicatorWidth
        color: "transparent"
        border.color: control.color

        Rectangle {
            anchors.fill: parent
            anchors.margins: control.indicatorWidth / 5
            color: control.color
            visible: control.checked
        }
    }

    contentItem: Text {
        visible: control.text !== ""
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.color
        opacity: control.enabled ? 1 : 0.3
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }
}
