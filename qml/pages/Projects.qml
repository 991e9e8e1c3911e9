import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3
import ProjectsItemModel 1.0

// The projects list: open, check, export, delete and import projects.
Item {
    id: root

    readonly property alias projectsModel: projects

    ProjectsItemModel {
        id: projects
    }

    function openExport(urls) {
        var comp = Qt.createComponent("ExportSetting.qml")
        if (comp.status !== Component.Ready) {
            console.warn(comp.errorString())
            return null
        }
        return comp.createObject(winroot, { "projectUrls": urls })
    }

    function confirmDeleteSelected() {
        msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_DELETE_SELECT_PROJECTS?"), function() {
            prosmgr.existProject()
            if (!projects.deleteSelProjects())
                root.showDeleteErrors(projects.lastErr)
        })
    }

    // One line per project that was kept (open elsewhere, or not removable).
    function showDeleteErrors(text) {
        var box = msgbox.createObject(winroot)
        var lines = String(text).split("\n").map(function(l) { return richtext.escape(l) })
        return box.warning("", lines.join("<br/>"))
    }

    function importFolder(url) {
        if (!projects.importProject(url))
            msgbox.createObject(winroot).critical("", projects.lastErr)
    }

    function chooseImport() {
        var d = importDialogComp.createObject(winroot)
        d.open()
        return d
    }

    Component {
        id: importDialogComp
        FileDialog {
            id: dlg
            title: qsTr("IDS_SELECT_PROJECT_PATH")
            selectFolder: true
            selectExisting: true
            selectMultiple: false
            folder: shortcuts.documents
            onAccepted: {
                var url = dlg.fileUrl.toString()
                dlg.destroy()
                root.importFolder(url)
            }
            onRejected: dlg.destroy()
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 30
        spacing: 15

        Text {
            id: title
            text: qsTr("Projects")
            textFormat: Text.PlainText
            font.pixelSize: FONTSIZE_TITLE1
            font.family: FONTFAMILY_MAIN
            font.bold: true
            color: TEXTCOLOR_MAIN
        }

        Row {
            id: tools
            spacing: 15

            MyCheckbox {
                id: selectAll
                objectName: "selectAll"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                indicatorWidth: 14
                spacing: 0
                visible: projects.checkedCount > 0
                checked: projects.checkedCount === list.count
                onClicked: {
                    projects.setCheckedAll(checked)
                    checked = Qt.binding(function() { return projects.checkedCount === list.count })
                }
            }

            ProjectsFunBtn {
                objectName: "exportBtn"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Export")
                iconSource: "qrc:/qrc/export.png"
                enabled: projects.checkedCount > 0
                onPressed: root.openExport(projects.selProjectUrls())
            }

            ProjectsFunBtn {
                objectName: "deleteBtn"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Delete")
                iconSource: "qrc:/qrc/btn_delete.png"
                enabled: projects.checkedCount > 0
                onPressed: root.confirmDeleteSelected()
            }

            ProjectsFunBtn {
                objectName: "importBtn"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Import")
                iconSource: "qrc:/qrc/folder.png"
                onPressed: root.chooseImport()
            }
        }

        Line {
            width: parent.width
        }

        Item {
            width: parent.width
            height: parent.height - title.height - tools.height - 1 - 3 * parent.spacing

            ListView {
                id: list
                objectName: "projectsList"
                x: -15
                width: parent.width + 30
                height: parent.height + 15
                spacing: 0
                clip: true
                model: projects
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    snapMode: ScrollBar.SnapOnRelease
                }
                delegate: ProjectInfoDelegate {
                    width: list.width
                    projectsModel: projects
                    page: root
                }
            }
        }
    }
}
