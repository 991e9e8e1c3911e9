import QtQuick 2.9
import QtQuick.Controls 2.2
import "SiteConfig.js" as Site

// Title bar: product icon and name, the window menu and the window buttons.
Item {
    id: root

    property var win: null
    readonly property alias menu: winMenu

    height: 30

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            sourceSize.width: 72
            sourceSize.height: 72
            source: "qrc:/qrc/main-icon.png"
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: PROD_NAME
            textFormat: Text.PlainText
            color: TEXTCOLOR_MAIN
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_DEF
        }
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 15

        Line {
            anchors.verticalCenter: parent.verticalCenter
            width: 2
            height: 20
        }

        WinControlBar {
            id: bar
            win: root.win
            menu: winMenu
        }
    }

    Menu {
        id: winMenu
        objectName: "winMenu"
        topPadding: 4
        bottomPadding: 4

        background: Rectangle {
            implicitWidth: 180
            radius: 4
            color: "white"
            border.width: 2
            border.color: "#CECFD2"
        }

        MyMenuItem {
            objectName: "menuProjects"
            text: qsTr("Projects")
            iconSource: "qrc:/qrc/menuitem_projects.png"
            onTriggered: navUtil.nav("Projects.qml")
        }

        MyMenuItem {
            objectName: "menuHelp"
            text: qsTr("Help")
            iconSource: "qrc:/qrc/menuitem_help.png"
            onTriggered: Qt.openUrlExternally(Site.supportUrl())
        }

        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: "#E9ECEF"
            }
        }

        MyMenuItem {
            id: aboutItem
            objectName: "menuAbout"
            text: qsTr("About")
            iconSource: "qrc:/qrc/menuitem_about.png"
            onTriggered: Qt.createComponent("AboutForm.qml").createObject(winroot)
            textContentItem: Item {
                Text {
                    anchors.left: parent.left
                    anchors.right: verLink.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: aboutItem.text
                    font: aboutItem.font
                    color: TEXTCOLOR_MAIN
                    elide: Text.ElideRight
                }
                LinkButton {
                    id: verLink
                    objectName: "menuVersionLink"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: PROD_VER
                    onPressed: {
                        winMenu.close()
                        Qt.openUrlExternally(Site.updatePageUrl(PROD_UID, PROD_VERID))
                    }
                }
            }
        }
    }
}
