import QtQuick 2.9

// One read-only bubble of the transcript column: received at the left, sent (the microphone) at the right.
Item {
    id: root

    property var cp: null
    readonly property bool isSend: model.send
    readonly property bool isPartial: model.partial
    readonly property string msg: model.message
    readonly property bool hasImage: /<img/i.test(msg)

    height: row.height
    visible: !isPartial || (cp !== null && cp.isRunning !== 0 && msg !== "")

    Row {
        id: row
        objectName: "bubbleRow"
        anchors.left: root.isSend ? undefined : parent.left
        anchors.right: root.isSend ? parent.right : undefined
        layoutDirection: root.isSend ? Qt.RightToLeft : Qt.LeftToRight
        spacing: 0

        // The badge comes first in reading order: before a received bubble, after a sent one.
        Item {
            width: 20
            height: badge.height + 5

            Rectangle {
                id: badge
                objectName: "badge"
                y: 5
                width: 20
                height: 20
                radius: 10
                color: model.speakerColor
                visible: !root.isPartial

                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.6
                    height: parent.height * 0.6
                    sourceSize.width: 24
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/qrc/btn_voice.png"
                }
            }
        }

        BorderImage {
            objectName: "bubble"
            width: textArea.width
            height: textArea.height
            source: root.isSend ? "qrc:/qrc/bb2.png" : "qrc:/qrc/bb1.png"
            border.left: root.isSend ? 6 : 22
            border.top: 19
            border.right: root.isSend ? 19 : 8
            border.bottom: 8
            horizontalTileMode: BorderImage.Stretch
            verticalTileMode: BorderImage.Stretch

            Column {
                id: textArea
                topPadding: 10
                bottomPadding: 10
                leftPadding: root.isSend ? 12 : 25
                rightPadding: root.isSend ? 25 : 11

                MyTextEdit {
                    objectName: "message"
                    readOnly: true
                    textFormat: TextEdit.RichText
                    maxWidth: root.width * 0.6
                    minWidth: root.hasImage ? 220 : 100
                    font.pixelSize: FONTSIZE_DEF
                    font.family: FONTFAMILY_MAIN
                    color: TEXTCOLOR_MAIN2
                    selectedTextColor: "white"
                    selectionColor: "#0078D7"
                    baseUrl: root.cp ? root.cp.projectUrl + "/" : ""
                    text: "<style>a {text-decoration:none;}</style>" + root.msg
                }
            }
        }
    }
}
