import QtQuick 2.9
import QtQuick.Controls 2.2

// One row of a settings form: title, detail and an optional operation at the right.
Item {
    id: root

    property int titleFontSize: FONTSIZE_DEF
    property int detailFontSize: FONTSIZE_SUB
    property int titleWidth: 100
    property string title: ""
    property string detail: ""
    property bool hasSepLine: true
    property Item opItem: null
    property Item detailItem: null

    width: parent ? parent.width : 0
    height: line.height + (hasSepLine ? 1 : 0)

    function place() {
        if (opItem) {
            opItem.parent = opCell
            opItem.anchors.verticalCenter = opCell.verticalCenter
        }
        if (detailItem) {
            detailItem.parent = detailCell
            detailItem.anchors.fill = detailCell
        }
    }

    onOpItemChanged: place()
    onDetailItemChanged: place()
    Component.onCompleted: place()

    Row {
        id: line
        width: parent.width
        height: 60
        spacing: 0

        Item {
            id: titleCell
            width: root.titleWidth > 0 ? root.titleWidth : titleText.implicitWidth
            height: parent.height

            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font.italic: true
                font.pixelSize: root.titleFontSize
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
                elide: Text.ElideRight
            }

            MyToolTip { text: root.title }
        }

        Item { width: 15; height: 1 }

        Item {
            id: detailCell
            width: Math.max(0, line.width - titleCell.width - 15 - opCell.width - 15)
            height: parent.height

            ScrollView {
                id: defaultDetail
                anchors.fill: parent
                visible: root.detailItem === null
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AsNeeded
                ScrollBar.vertical.snapMode: ScrollBar.SnapOnRelease

                TextArea {
                    readOnly: true
                    padding: 0
                    text: root.detail
                    textFormat: TextEdit.PlainText
                    color: TEXTCOLOR_MAIN
                    font.family: FONTFAMILY_MAIN
                    font.pixelSize: root.detailFontSize
                    horizontalAlignment: TextEdit.AlignLeft
                    verticalAlignment: TextEdit.AlignVCenter
                    background: null
                }
            }
        }

        Item { width: 15; height: 1 }

        Item {
            id: opCell
            width: root.opItem ? root.opItem.width : 0
            height: parent.height
        }
    }

    Rectangle {
        visible: root.hasSepLine
        anchors.top: line.bottom
        width: parent.width
        height: 1
        color: "gray"
    }
}
