import QtQuick 2.9
import QtQuick.Controls 2.2

// The strip over the row being played: backward, pause or resume, stop, forward and the speed.
Rectangle {
    id: root
    objectName: "playBar"

    property Item row: null
    readonly property var cp: prosmgr.cp
    property var speedList: null
    readonly property string speedText: speedLabel(cp ? cp.speed : 1)

    function speedLabel(v) {
        return "%1x".arg(String(v))
    }

    function chooseSpeed(v) {
        if (cp)
            cp.speed = v
    }

    function openSpeedList() {
        var p = speedListComp.createObject(speedBtn)
        p.y = speedBtn.height
        speedList = p
        p.open()
        return p
    }

    color: "#02BAFF"
    radius: 5
    width: bar.width
    height: bar.height

    Row {
        id: bar
        padding: 10
        spacing: 15
        height: 20 + 2 * padding

        PlayBarBtn {
            objectName: "btnBackward"
            iconSource: "qrc:/qrc/btn_last2.png"
            tooltip: qsTr("Backward [F1]")
            onPressed: if (root.row) root.row.playPrev()
        }
        PlayBarBtn {
            objectName: "btnResume"
            visible: root.cp !== null && root.cp.playPaused
            iconSource: "qrc:/qrc/btn_play2.png"
            tooltip: qsTr("Resume [F2]")
            onPressed: if (root.row) root.row.playOrPause()
        }
        PlayBarBtn {
            objectName: "btnPause"
            visible: root.cp === null || !root.cp.playPaused
            iconSource: "qrc:/qrc/btn_pause2.png"
            tooltip: qsTr("Pause [F2]")
            onPressed: if (root.row) root.row.playOrPause()
        }
        PlayBarBtn {
            objectName: "btnStop"
            iconSource: "qrc:/qrc/btn_stop2.png"
            tooltip: qsTr("Stop [F3]")
            onPressed: if (root.row) root.row.playStop()
        }
        PlayBarBtn {
            objectName: "btnForward"
            iconSource: "qrc:/qrc/btn_next2.png"
            tooltip: qsTr("Forward [F4]")
            onPressed: if (root.row) root.row.playNext()
        }
        PlayBarBtn {
            id: speedBtn
            objectName: "btnSpeed"
            text: root.speedText
            fontBold: true
            tooltip: qsTr("Speed")
            onPressed: root.openSpeedList()
        }
    }

    Component {
        id: speedListComp
        Popup {
            id: speedList
            objectName: "speedList"
            padding: 0
            onClosed: destroy()
            background: Rectangle {
                color: "white"
                border.color: "gray"
                radius: 5
            }
            contentItem: Column {
                leftPadding: 10
                rightPadding: 10
                topPadding: 2
                bottomPadding: 2

                Repeater {
                    model: [0.5, 1, 1.5, 2]
                    SpeedSelBtn {
                        objectName: "speed_" + modelData
                        text: root.speedLabel(modelData)
                        onPressed: {
                            root.chooseSpeed(modelData)
                            speedList.close()
                        }
                    }
                }
            }
        }
    }
}
