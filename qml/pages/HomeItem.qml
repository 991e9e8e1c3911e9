import QtQuick 2.9

// A card of the home page.
Rectangle {
    id: root

    property string title: ""
    property url source: ""
    property string description: ""
    readonly property bool hovered: mouse.containsMouse

    signal pressed()

    width: 200
    height: 280
    radius: 20
    color: "white"
    border.color: hovered ? "#02BAFF" : "#ffffff"

    Column {
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        spacing: 0

        Item { width: 1; height: 30 }

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            sourceSize.width: 160
            sourceSize.height: 160
            source: root.source
        }

        Item { width: 1; height: 20 }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: FONTSIZE_TITLE
            font.family: FONTFAMILY_MAIN
            color: TEXTCOLOR_MAIN
        }

        Item { width: 1; height: 10 }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.description
            textFormat: Text.PlainText
            font.pixelSize: FONTSIZE_DEF
            font.family: FONTFAMILY_MAIN
            color: TEXTCOLOR_MAIN2
            lineHeight: 1.5
            wrapMode: Text.Wrap
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            root.forceActiveFocus()
            root.pressed()
        }
    }
}
