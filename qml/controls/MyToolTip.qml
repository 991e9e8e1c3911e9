import QtQuick 2.9
import QtQuick.Controls 2.2

// Hover-only area: shows a tool tip and lets every press through.
MouseArea {
    id: root

    property string text: ""

    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    ToolTip.visible: containsMouse && text !== ""
    ToolTip.text: text
}
