import QtQuick 2.9
import QtQuick.Controls 2.2

// The progress page of a batch: one row per item, a counter, Cancel while it runs and OK at its end.
Item {
    id: root

    property string title: ""
    property string titleSuc: ""
    property var model: null
    property var goBack: function() { navUtil.nav("Projects.qml") }
    property var afterSuc: null

    readonly property bool totalFinished: model ? model.totalFinished : false
    // Set once the user confirmed Cancel; the leave hook then lets the page go without asking again.
    property bool canceled: false
    // Rows still at status 0 once the batch is over were never converted: they stop spinning.
    readonly property bool ended: totalFinished || canceled

    function confirmCancel() {
        msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_CANCEL?"), function() {
            root.doCancel()
            root.goBack()
        })
    }

    function doCancel() {
        if (canceled)
            return
        canceled = true
        if (model)
            model.cancel()
    }

    function confirmEnd() {
        if (typeof afterSuc === "function")
            afterSuc()
        goBack()
    }

    Column {
        id: column
        width: 400
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 40
        spacing: 0

        Text {
            objectName: "batchTitle"
            width: parent.width
            text: root.totalFinished ? root.titleSuc : root.title
            textFormat: Text.PlainText
            font.pixelSize: FONTSIZE_TITLE
            font.family: FONTFAMILY_MAIN
            font.bold: true
            color: TEXTCOLOR_MAIN
            elide: Text.ElideRight
        }

        Item { width: 1; height: 20 }

        Text {
            objectName: "batchCounter"
            width: parent.width
            text: qsTr("Total: %1 / %2").arg(root.model ? root.model.finished : 0).arg(root.model ? root.model.total : 0)
            textFormat: Text.PlainText
            font.pixelSize: FONTSIZE_DEF
            font.family: FONTFAMILY_MAIN
            color: TEXTCOLOR_MAIN
            elide: Text.ElideRight
        }

        Item { width: 1; height: 10 }

        ListView {
            id: list
            objectName: "batchList"
            width: parent.width
            // Rows up to this height show in full; beyond it the list scrolls.
            readonly property int maxHeight: 400
            height: Math.max(50, Math.min(maxHeight, contentHeight))
            spacing: 20
            clip: true
            model: root.model
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "batchScroll"
                // Against the cap, not the list's own height: that follows contentHeight a moment
                // late while rows change, and the bar would flash over a list that fits.
                policy: list.contentHeight > list.maxHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                snapMode: ScrollBar.SnapOnRelease
            }

            delegate: Row {
                id: row
                objectName: "batchRow" + idx
                readonly property int status: d.status
                readonly property bool busy: status === 0 && !root.ended
                width: list.width
                spacing: 15

                Item {
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter

                    BusyMask {
                        objectName: "rowBusy"
                        visible: row.busy
                        acceptMouse: false
                        opacity: 1
                        indItemWidth: 4
                    }

                    Image {
                        objectName: "rowMark"
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        sourceSize.width: 40
                        sourceSize.height: 40
                        fillMode: Image.PreserveAspectFit
                        visible: row.status !== 0
                        source: row.status < 0 ? "qrc:/qrc/icon_failed.png"
                                               : (row.status > 0 ? "qrc:/qrc/icon_suc.png" : "")
                    }
                }

                Column {
                    width: row.width - 20 - row.spacing
                    spacing: 5

                    Text {
                        objectName: "rowName"
                        width: parent.width
                        text: d.name
                        textFormat: Text.PlainText
                        font.pixelSize: FONTSIZE_SUB
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN2
                        elide: Text.ElideRight
                    }

                    Row {
                        objectName: "rowProgress"
                        visible: row.status === 0
                        spacing: 5

                        MyProgressBar {
                            width: 300
                            anchors.verticalCenter: parent.verticalCenter
                            from: 0
                            to: 100
                            value: d.progress
                        }

                        Text {
                            objectName: "rowPercent"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "%1%".arg(d.progress)
                            textFormat: Text.PlainText
                            font.pixelSize: FONTSIZE_SUB
                            font.family: FONTFAMILY_MAIN
                            color: TEXTCOLOR_MAIN2
                        }
                    }

                    Text {
                        objectName: "rowErr"
                        width: parent.width
                        visible: row.status < 0
                        text: d.err
                        textFormat: Text.PlainText
                        font.pixelSize: FONTSIZE_SUB
                        font.family: FONTFAMILY_MAIN
                        color: "red"
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Item { width: 1; height: 25 }

        Item {
            width: 150
            height: 40
            anchors.horizontalCenter: parent.horizontalCenter

            SimpleButton {
                objectName: "batchCancel"
                anchors.fill: parent
                fixWidth: 150
                fixHeight: 40
                visible: !root.totalFinished
                text: qsTr("Cancel")
                onPressed: {
                    mouse.accepted = true
                    root.confirmCancel()
                }
            }

            SimpleButton {
                objectName: "batchOk"
                anchors.fill: parent
                fixWidth: 150
                fixHeight: 40
                visible: root.totalFinished
                text: qsTr("OK")
                onPressed: {
                    mouse.accepted = true
                    root.confirmEnd()
                }
            }
        }

        Item { width: 1; height: 1 }
    }
}
