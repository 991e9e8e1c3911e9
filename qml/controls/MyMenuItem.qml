import QtQuick 2.9
import QtQuick.Controls 2.2

MenuItem {
    id: control

    property url iconSource: ""
    property Item textContentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: TEXTCOLOR_MAIN
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    leftPadding: 20
    rightPadding: 20
    font.pixelSize: FONTSIZE_DEF
    font.family: FONTFAMILY_MAIN
    height: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.5

    function placeText() {
        if (!textContentItem)
            return
        textContentItem.parent = textHolder
        textContentItem.anchors.fill = textHolder
    }

    onTextContentItemChanged: placeText()
    Component.onCompleted: placeText()

    background: Item {
        implicitHeight: 40
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: control.hovered ? "#F4F5F7" : "white"
        }
    }

    contentItem: Row {
        spacing: 15

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            sourceSize.width: 36
            sourceSize.height: 36
            source: control.iconSource
        }

        Item {
            id: textHolder
            width: Math.max(0, control.availableWidth - 18 - parent.spacing)
            height: control.availableHeight
        }
    }
}
