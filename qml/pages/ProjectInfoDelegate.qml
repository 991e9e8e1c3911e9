import QtQuick 2.9

// One project of the projects list; a press opens it.
MouseArea {
    id: root
    objectName: "projectRow" + idx

    property var projectsModel: null
    // The projects page, which opens the export settings.
    property var page: null
    readonly property var info: d
    readonly property bool unfinished: status === 0

    function isChecked() {
        // checkedCount is read so that every change of the checked set reaches this row too.
        return projectsModel !== null && projectsModel.checkedCount >= 0 && projectsModel.isChecked(info.id)
    }

    function openMenu() {
        var m = menuComp.createObject(menuBtn, { "x": -40, "y": -10 })
        m.open()
        return m
    }

    // The menu closes first: Escape then reaches the question, and its answers need no menu,
    // which is gone by then. The answer may also outlive this row.
    function confirmDelete(menu) {
        menu.close()
        var model = projectsModel
        var row = idx
        var pg = page
        return msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_DELETE_PROJECT?"), function() {
            prosmgr.existProject()
            if (!model.deleteProject(row))
                pg.showDeleteErrors(model.lastErr)
        })
    }

    height: 65
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    onClicked: navUtil.nav("MainContentFrame.qml", { "projectUrl": baseutil.urlFromLocal(info.path) })

    Rectangle {
        anchors.fill: parent
        color: root.containsMouse ? "#F3F5FB" : "transparent"
    }

    Row {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 15

        MyCheckbox {
            id: check
            objectName: "rowCheck"
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            indicatorWidth: 14
            spacing: 0
            visible: root.containsMouse || (root.projectsModel !== null && root.projectsModel.checkedCount > 0)
            checked: root.isChecked()
            onToggled: {
                root.projectsModel.setChecked(root.info.id, checked)
                checked = Qt.binding(root.isChecked)
            }
        }

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize.width: 40
            sourceSize.height: 40
            source: "qrc:/qrc/project-1.png"
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 14 - 20 - menuBtn.width - 3 * parent.spacing
            spacing: 5

            Text {
                objectName: "rowName"
                width: parent.width
                text: root.info.name !== undefined ? String(root.info.name) : ""
                textFormat: Text.PlainText
                font.pixelSize: FONTSIZE_DEF
                font.family: FONTFAMILY_MAIN
                color: root.unfinished ? "gray" : TEXTCOLOR_MAIN2
                elide: Text.ElideRight
            }

            Text {
                objectName: "rowPath"
                width: parent.width
                text: root.info.path !== undefined ? String(root.info.path) : ""
                textFormat: Text.PlainText
                font.pixelSize: FONTSIZE_SUB
                font.family: FONTFAMILY_MAIN
                color: root.unfinished ? "gray" : TEXTCOLOR_MAIN2
                elide: Text.ElideMiddle
            }
        }

        SimpleButton {
            id: menuBtn
            objectName: "rowMenuBtn"
            anchors.verticalCenter: parent.verticalCenter
            vPadding: 0
            hPadding: 0
            iconSource: "qrc:/qrc/ellipsis.png"
            iconWidth: 14
            color: "transparent"
            border.color: "transparent"
            canFocus: false
            opacity: root.containsMouse ? 1 : 0
            enabled: root.containsMouse
            onPressed: root.openMenu()
        }
    }

    Component {
        id: menuComp
        MyContextMenu {
            id: menu
            objectName: "rowMenu"
            items: [
                MyContextMenuBtn {
                    objectName: "rowMenuDelete"
                    text: qsTr("Delete")
                    iconSource: "qrc:/qrc/btn_delete.png"
                    iconWidth: 14
                    onPressed: root.confirmDelete(menu)
                },
                MyContextMenuBtn {
                    objectName: "rowMenuExport"
                    text: qsTr("Export")
                    iconSource: "qrc:/qrc/export.png"
                    iconWidth: 14
                    onPressed: {
                        root.page.openExport([baseutil.urlFromLocal(root.info.path)])
                        menu.close()
                    }
                }
            ]
        }
    }
}
