import QtQuick 2.9
import QtQuick.Controls 2.2

Rectangle {
    id: root

    property bool acceptMouse: true
    property color busyColor: "#02BAFF"
    property int busyWidth: 0
    property int indItemWidth: 10
    readonly property Item indicator: indLoader.item

    anchors.fill: parent
    color: "transparent"
    opacity: 0.4
    z: 999
    visible: true

    MouseArea {
        anchors.fill: parent
        enabled: root.visible && root.acceptMouse
        visible: enabled
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Loader {
        id: indLoader
        anchors.centerIn: parent
        active: root.visible
        sourceComponent: BusyIndicator {
            id: ind
            width: root.busyWidth > 0 ? root.busyWidth : Math.min(root.width, 64)
            height: width
            running: true
            padding: 0

            contentItem: Item {
                implicitWidth: 64
                implicitHeight: 64
                opacity: ind.running ? 1 : 0

                Behavior on opacity {
                    OpacityAnimator { duration: 250 }
                }

                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1250
                    loops: Animation.Infinite
                    running: ind.visible && ind.running
                }

                Repeater {
                    id: dots
                    model: 6
                    Rectangle {
                        property real side: Math.min(parent.width, parent.height)
                        x: parent.width / 2 - width / 2
                        y: parent.height / 2 - height / 2
                        width: root.indItemWidth
                        height: root.indItemWidth
                        radius: width / 2
                        color: root.busyColor
                        transform: [
                            Translate { y: -(side / 2 - root.indItemWidth / 2) },
                            Rotation {
                                angle: index * 60
                                origin.x: root.indItemWidth / 2
                                origin.y: root.indItemWidth / 2
                            }
                        ]
                    }
                }
            }
        }
    }
}
