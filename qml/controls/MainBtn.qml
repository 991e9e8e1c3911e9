import QtQuick 2.9

// A button of the navigation column.
Rectangle {
    id: root

    property bool hovered: mouseLoader.item !== null && mouseLoader.item.containsMouse
    property bool current: false
    property string text: ""
    property url source1: ""
    property url source2: ""

    signal pressed()

    radius: 10
    color: current ? "#02BAFF" : (hovered ? "#E4EDFE" : "transparent")

    Row {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize.width: 40
            sourceSize.height: 40
            source: root.current ? root.source2 : root.source1
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - 20 - parent.spacing)
            text: root.text
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: FONTSIZE_DEF
            font.family: FONTFAMILY_MAIN
            color: root.current ? "white" : TEXTCOLOR_MAIN
            elide: Text.ElideRight
        }
    }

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
