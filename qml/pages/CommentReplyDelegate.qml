import QtQuick 2.9

// One reply under a highlight or comment; its delete button shows while the pointer is over it.
MouseArea {
    id: root

    property var reply: ({})
    property int itemIdx: -1
    property real itemWidth: 0
    property var commentModel: null

    // The model refused the deletion; its lastErr tells why.
    signal failed()

    width: row.width
    height: row.height
    hoverEnabled: true
    acceptedButtons: Qt.NoButton

    Row {
        id: row
        leftPadding: 20
        rightPadding: 20
        spacing: 10

        Rectangle {
            width: label.width
            height: label.height
            radius: 5
            color: "#F4F5F7"

            Text {
                id: label
                objectName: "replyText"
                width: root.itemWidth * 0.7
                padding: 5
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_SUB
                color: "#8C939C"
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: Qt.formatDateTime(new Date(Number(root.reply.dt) * 1000), "yyyy/MM/dd hh:mm:ss") + "\n" + root.reply.text
            }
        }

        SimpleButton {
            id: menuBtn
            objectName: "replyMenuBtn"
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "qrc:/qrc/ellipsis.png"
            iconWidth: 12
            vPadding: 0
            hPadding: 0
            color: "transparent"
            border.color: "transparent"
            visible: root.containsMouse
            onPressed: menuComp.createObject(menuBtn).open()
        }
    }

    Component {
        id: menuComp
        MyContextMenu {
            id: menu
            x: -width - 20
            items: [
                MyContextMenuBtn {
                    objectName: "deleteReplyBtn"
                    text: "Delete"
                    onPressed: {
                        var ok = !root.commentModel || root.commentModel.removeReply(root.itemIdx, root.reply.id)
                        menu.close()
                        if (!ok)
                            root.failed()
                    }
                }
            ]
        }
    }
}
