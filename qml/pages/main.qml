import QtQuick 2.9
import QtQuick.Window 2.2

Window {
    id: winroot

    visible: true
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 650
    title: PROD_NAME
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    // While a compact window stands in for it the window is hidden; the window manager may place
    // it anew when it shows again, so it goes back where it was.
    property point hiddenAt
    property bool wasHidden: false
    onVisibleChanged: {
        if (!visible) {
            hiddenAt = Qt.point(x, y)
            wasHidden = true
        } else if (wasHidden) {
            x = hiddenAt.x
            y = hiddenAt.y
        }
    }

    // Closing goes through the current page's leave hook; once it agrees the program ends.
    onClosing: {
        close.accepted = false
        navUtil.navTodo(function() { engine.quit() })
    }

    Component {
        id: msgbox
        MessageBox { }
    }

    Component {
        id: toast
        MyToast {
            msleep: 1000
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 100
        }
    }

    // The start-up update check lives in a file of its own so that the window still opens
    // when the checker type is not available.
    Loader {
        id: updateCheck
        objectName: "updateCheck"
        source: "UpdateCheck.qml"
    }

    CustomWin {
        id: frame
        objectName: "frame"
        win: winroot

        contentItem: Rectangle {
            anchors.fill: parent
            anchors.margins: -9
            radius: 10
            color: "#FBFBFE"

            Column {
                anchors.fill: parent
                spacing: 0

                Item {
                    width: parent.width
                    height: 40

                    MainHeader {
                        id: header
                        objectName: "header"
                        anchors.fill: parent
                        anchors.margins: 5
                        win: winroot
                    }
                }

                Row {
                    width: parent.width
                    height: parent.height - 40
                    spacing: 0

                    MainLeft {
                        objectName: "mainLeft"
                        width: 200
                        height: parent.height
                    }

                    NavUtil {
                        id: navUtil
                        objectName: "navUtil"
                        width: parent.width - 200
                        height: parent.height
                        Component.onCompleted: nav("Home.qml")
                    }
                }
            }
        }
    }
}
