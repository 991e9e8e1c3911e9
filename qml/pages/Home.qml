import QtQuick 2.9

// The first page: the three ways to start a project.
Item {
    id: root

    Item {
        anchors.centerIn: parent
        width: 600
        height: 500

        Column {
            width: parent.width
            spacing: 5

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                sourceSize.width: 144
                sourceSize.height: 144
                source: "qrc:/qrc/main-icon.png"
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Your Best Automatic Transcription Tool")
                font.bold: true
                font.pixelSize: FONTSIZE_TITLE1
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
            }

            Item { width: 1; height: 10 - parent.spacing }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("The fastest & easiest way to convert audio to text offline")
                font.pixelSize: FONTSIZE_DEF
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN2
            }

            Item { width: 1; height: 50 - parent.spacing }

            Line {
                width: parent.width
            }

            Item { width: 1; height: 50 - parent.spacing }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 25

                HomeItem {
                    objectName: "cardRecord"
                    title: qsTr("Record")
                    source: "qrc:/qrc/home-record.png"
                    description: qsTr("Automatically record & transcribe speech to text offline on PC")
                }

                HomeItem {
                    objectName: "cardConvert"
                    title: qsTr("Convert")
                    source: "qrc:/qrc/home-convert.png"
                    description: qsTr("Easily convert audio file to text and save as txt, doc, html, pdf, etc")
                }

                HomeItem {
                    objectName: "cardTranscribe"
                    title: qsTr("Transcribe")
                    source: "qrc:/qrc/home-transcribe.png"
                    description: qsTr("Real-time transcription to transcribe audio to text in a few seconds")
                }
            }
        }
    }
}
