import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Layouts 1.3

// The run controls of the subtitle strip.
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

    width: 280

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

        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: 15
            ControlBarIconBtn {
                objectName: "pauseBtn"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qrc/btn_pause2.png"
                width: 18
                height: 18
                text: qsTr("IDS_CTRL_PAUSE")
                visible: root.running && !root.paused
                onPressed: root.cp.togglePause()
            }
            ControlBarIconBtn {
                objectName: "resumeBtn"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qrc/btn_play2.png"
                width: 16
                height: 16
                text: qsTr("IDS_CTRL_CONTINUE")
                visible: !(root.running && !root.paused)
                onPressed: root.cp.togglePause()
            }
            ControlBarIconBtn {
                objectName: "stopBtn"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qrc/btn_stop2.png"
                width: 16
                height: 16
                text: qsTr("IDS_CTRL_STOP")
                onPressed: root.cp.stop()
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
