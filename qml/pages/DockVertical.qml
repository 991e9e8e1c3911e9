import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3
import QtQuick.Window 2.2

// The transcript as a column at the right edge of the screen, above all windows, while the main window is away.
ApplicationWindow {
    id: dockwin
    objectName: "dockVertical"

    property var cp: typeof prosmgr !== "undefined" && prosmgr ? prosmgr.cp : null
    property var convModel: typeof conversationsItemModel !== "undefined" ? conversationsItemModel : null
    readonly property rect area: baseutil.availableGeometry()
    readonly property alias list: bubbles

    // The main window comes back through the close, so the window manager's close (Alt+F4)
    // returns as the Return button does.
    function back() {
        dockwin.close()
    }

    onClosing: {
        if (typeof mainwin !== "undefined" && mainwin)
            mainwin.show()
    }

    function showToast(text) {
        toastComp.createObject(dockwin.contentItem).show(text)
    }

    width: 340
    height: 640
    minimumWidth: 250
    minimumHeight: 400
    x: area.x + area.width - width
    y: area.y + (area.height - height) / 2
    visible: true
    flags: Qt.Window | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint
    color: "transparent"

    Connections {
        target: dockwin.cp
        ignoreUnknownSignals: true
        function onStopped() { dockwin.back() }
    }

    Connections {
        target: dockwin.convModel
        ignoreUnknownSignals: true
        function onNewPartial() { bubbles.positionViewAtEnd() }
    }

    Component {
        id: toastComp
        MyToast {
            msleep: 1000
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 100
        }
    }

    CustomWin {
        win: dockwin
        shadowRadius: 0
        enableSize: 5

        contentItem: Rectangle {
            anchors.fill: parent
            color: "#8f000000"
            radius: 10

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ListView {
                    id: bubbles
                    objectName: "bubbles"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.margins: 10
                    Layout.topMargin: 20
                    clip: true
                    model: dockwin.convModel
                    delegate: DockVerticalConversationDelegate {
                        width: bubbles.width
                        cp: dockwin.cp
                    }

                    Component.onCompleted: {
                        currentIndex = count >= 2 ? count - 2 : -1
                        positionViewAtEnd()
                    }
                }

                DockVerticalControlBar {
                    objectName: "controlBar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    cp: dockwin.cp
                    onSourceRefused: dockwin.showToast(err)
                    onBack: dockwin.back()
                }
            }
        }
    }
}
