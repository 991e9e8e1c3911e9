import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Window 2.2

// Live subtitles at the bottom of the screen, above all windows, while the main window is away.
ApplicationWindow {
    id: dockwin
    objectName: "dockHorizontal"

    property var cp: typeof prosmgr !== "undefined" && prosmgr ? prosmgr.cp : null
    property string partialText: ""
    readonly property string shownText: lastLines(partialText, 3)
    readonly property rect area: baseutil.availableGeometry()

    // The last `count` lines of a rich text whose lines are separated by "<br/>" tags.
    function lastLines(html, count) {
        var lines = String(html).split(/<br\s*\/>/i)
        if (lines.length <= count)
            return html
        return lines.slice(lines.length - count).join("<br/>")
    }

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

    width: 800
    height: 167
    x: area.x + (area.width - width) / 2
    y: area.y + area.height - height
    visible: true
    flags: Qt.Window | Qt.WindowStaysOnTopHint | Qt.FramelessWindowHint
    color: "transparent"

    Connections {
        target: dockwin.cp
        ignoreUnknownSignals: true
        function onPartialResult(dev, html) { dockwin.partialText = html }
        function onStopped() { dockwin.back() }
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
        canResize: false

        // Tracks the pointer only: presses reach the frame, so the strip moves from anywhere.
        contentItem: MouseArea {
            id: hoverArea
            objectName: "hoverArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton

            DockHorizontalControlBar {
                objectName: "controlBar"
                width: 350
                height: 35
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                color: "#3f000000"
                visible: hoverArea.containsMouse
                cp: dockwin.cp
                onSourceRefused: dockwin.showToast(err)
                onBack: dockwin.back()
            }

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 40
                color: "#3f000000"
                radius: 10

                Text {
                    objectName: "subtitle"
                    anchors.fill: parent
                    anchors.margins: 10
                    text: dockwin.shownText
                    textFormat: Text.StyledText
                    font.pixelSize: 30
                    font.family: FONTFAMILY_MAIN
                    font.bold: true
                    color: "white"
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
