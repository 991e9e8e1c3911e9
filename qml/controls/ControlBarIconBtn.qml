import QtQuick 2.9
import QtQuick.Controls 2.2

// An icon button of the control bars.
Image {
    id: root

    property bool hovered: mouseLoader.item !== null && mouseLoader.item.containsMouse
    property string text: ""

    signal pressed()

    enabled: true
    width: 18
    height: 18
    sourceSize.width: 36
    sourceSize.height: 36
    fillMode: Image.PreserveAspectFit
    opacity: !enabled ? 0.5 : (hovered ? 0.8 : 1)
    ToolTip.visible: hovered && text !== ""
    ToolTip.text: text

    Loader {
        id: mouseLoader
        anchors.fill: parent
        active: root.enabled
        sourceComponent: MouseArea {
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: {
                root.forceActiveFocus()
                root.pressed()
            }
        }
    }
}
