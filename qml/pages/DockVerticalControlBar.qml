import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Layouts 1.3

// The run controls of the transcript column.
Rectangle {
    id: root

    property var cp: null
    readonly property bool running: cp ? cp.isRunning !== 0 : false
    readonly property bool paused: cp ? cp.isPaused !== 0 : false

    signal sourceRefused(string err)
    signal back()

    function chooseSource(dev) {
        if (!cp)
            return
        var ok = dev === 1 ? cp.switchToMic() : cp.switchToLoopback()
        if (!ok)
            sourceRefused(cp.lastErr)
    }

    property string elapsedText: "00:00:00"

    function tickElapsed() {
        if (!cp)
            return
        var secs = cp.startSecs !== 0 ? Math.floor(Date.now() / 1000) - cp.startSecs : 0
        elapsedText = baseutil.formatSecs(secs)
    }

    color: "transparent"
    implicitHeight: 70
    radius: 10
    opacity: 0.8

    Timer {
        interval: 1000
        repeat: true
        running: root.running && !root.paused
        onTriggered: root.tickElapsed()
    }

    C1.ExclusiveGroup { id: sourceGroup }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 15

        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: 5
            MyRadioButton {
                objectName: "speakerRadio"
                anchors.verticalCenter: parent.verticalCenter
                indicatorWidth: 12
                indicatorColor: "white"
                checkedColor: "black"
                padding: 0
                checked: root.cp ? root.cp.devid === 2 : false
                onClicked: root.chooseSource(2)
            }
            ControlBarIconBtn {
                objectName: "speakerIcon"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qrc/btn_audio2.png"
                width: 16
                height: 16
                text: qsTr("IDS_SOURCE_SPEAKER")
                onPressed: root.chooseSource(2)
            }
            MyRadioButton {
                objectName: "micRadio"
                anchors.verticalCenter: parent.verticalCenter
                indicatorWidth: 12
                indicatorColor: "white"
                checkedColor: "black"
                padding: 0
                checked: root.cp ? root.cp.devid === 1 : false
                onClicked: root.chooseSource(1)
            }
            ControlBarIconBtn {
                objectName: "micIcon"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qrc/btn_mic2.png"
                width: 16
                height: 16
                text: qsTr("IDS_SOURCE_MICROPHONE")
                onPressed: root.chooseSource(1)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                spacing: 10

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 15
                    ControlBarIconBtn {
                        objectName: "pauseBtn"
                        source: "qrc:/qrc/btn_pause2.png"
                        width: 14
                        height: 14
                        text: qsTr("IDS_CTRL_PAUSE")
                        visible: root.running && !root.paused
                        onPressed: root.cp.togglePause()
                    }
                    ControlBarIconBtn {
                        objectName: "resumeBtn"
                        source: "qrc:/qrc/btn_play2.png"
                        width: 14
                        height: 14
                        text: qsTr("IDS_CTRL_CONTINUE")
                        visible: !(root.running && !root.paused)
                        onPressed: root.cp.togglePause()
                    }
                    ControlBarIconBtn {
                        objectName: "stopBtn"
                        source: "qrc:/qrc/btn_stop2.png"
                        width: 14
                        height: 14
                        text: qsTr("IDS_CTRL_STOP")
                        onPressed: root.cp.stop()
                    }
                }

                Text {
                    objectName: "elapsed"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.elapsedText
                    font.pixelSize: FONTSIZE_SUB
                    font.family: FONTFAMILY_MAIN
                    color: "white"
                }
            }
        }

        ControlBarIconBtn {
            objectName: "highlightBtn"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            source: "qrc:/qrc/btn_highlight.png"
            width: 18
            height: 18
            text: qsTr("IDS_CTRL_HIGHLIGHT")
            enabled: root.cp ? !root.cp.highlightLast : false
            onPressed: root.cp.highlightLast = true
        }

        ControlBarIconBtn {
            objectName: "backBtn"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            source: "qrc:/qrc/btn_back.png"
            width: 18
            height: 18
            text: qsTr("IDS_BACK")
            onPressed: root.back()
        }
    }
}
