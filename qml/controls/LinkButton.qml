import QtQuick 2.9

// A text that acts as a link.
Text {
    id: root

    property color hoverColor: "#608DFA"
    property color restColor: color
    readonly property bool hovered: mouse.containsMouse

    signal pressed()

    text: parent && parent.text !== undefined ? parent.text : ""
    textFormat: Text.PlainText
    color: TEXTCOLOR_MAIN
    font.pixelSize: FONTSIZE_DEF
    font.family: FONTFAMILY_MAIN

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: {
            root.restColor = root.color
            root.color = root.hoverColor
        }
        onExited: root.color = root.restColor
        onPressed: {
            root.forceActiveFocus()
            root.pressed()
        }
    }
}
