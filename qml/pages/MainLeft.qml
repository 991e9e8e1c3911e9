import QtQuick 2.9

// Navigation column.
MyRectangle {
    id: root

    readonly property bool homeCurrent: navUtil.currentSource.endsWith("Home.qml")

    color: "#F6F8FD"
    radius: 10
    radiusLeftTop: false
    radiusRightTop: false
    radiusRightBottom: false

    Column {
        y: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 1

        MainBtn {
            objectName: "navHome"
            width: 180
            height: 40
            text: qsTr("Home")
            source1: "qrc:/qrc/home-1.png"
            source2: "qrc:/qrc/home-2.png"
            current: root.homeCurrent
            onPressed: navUtil.nav("Home.qml")
        }

        MainBtn {
            objectName: "navProjects"
            width: 180
            height: 40
            text: qsTr("Projects")
            source1: "qrc:/qrc/project-1.png"
            source2: "qrc:/qrc/project-2.png"
            current: !root.homeCurrent
            onPressed: navUtil.nav("Projects.qml")
        }
    }
}
