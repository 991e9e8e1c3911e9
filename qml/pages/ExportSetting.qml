import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3

// Export settings: asks for the destination folder first, then the format and the options.
MySettingForm {
    id: root
    objectName: "exportSetting"

    property var projectUrls: []
    property string saveUrl: ""
    property var folderDialog: null
    // Set by the first Save; the form is gone before a second press could start a second export.
    property bool saved: false

    title: qsTr("IDS_TITLE_EXPORT_SETTING")
    okText: qsTr("Save")
    okEnabled: !saved
    winSize: Qt.size(500, 580)
    // Never shown without a folder.
    visible: false

    onOkPressed: save()
    onClosePressed: root.destroy()

    Component.onCompleted: {
        folderDialog = folderDialogComp.createObject(root)
        folderDialog.open()
    }

    function folderChosen(url) {
        saveUrl = url ? String(url) : ""
        if (saveUrl === "") {
            root.destroy()
            return
        }
        visible = true
        dropFolderDialog()
    }

    function folderRejected() {
        if (saveUrl === "") {
            root.destroy()
            return
        }
        visible = true
        dropFolderDialog()
    }

    function dropFolderDialog() {
        if (folderDialog) {
            folderDialog.destroy()
            folderDialog = null
        }
    }

    function save() {
        if (saved)
            return
        saved = true
        var urls = []
        for (var i = 0; i < projectUrls.length; ++i)
            urls.push(String(projectUrls[i]))
        var opts = {
            "withSpeaker": speakerSwitch.checked,
            "withTime": timeSwitch.checked,
            "withAudio": audioSwitch.checked,
            "withHLCMMT": hlSwitch.checked
        }
        var props = {
            "exportType": typeBox.currentText,
            "saveRootUrl": saveUrl,
            "projectUrls": urls,
            "settings": opts
        }
        // The page the export starts from stays alive beneath the progress page.
        navUtil.push()
        navUtil.nav("ExportFileHandling.qml", props)
        root.destroy()
    }

    Component {
        id: folderDialogComp
        FileDialog {
            title: qsTr("IDS_SELECT_EXPORT_SAVE_PATH")
            selectFolder: true
            selectExisting: true
            selectMultiple: false
            folder: shortcuts.documents
            onAccepted: root.folderChosen(fileUrl.toString())
            onRejected: root.folderRejected()
        }
    }

    settingsArea: Column {
        spacing: 0

        MySettingForm_Item {
            objectName: "rowSavePath"
            titleWidth: 100
            title: qsTr("Save Path:")
            detail: root.saveUrl
            detailFontSize: FONTSIZE_DEF
        }

        MySettingForm_Item {
            objectName: "rowExportType"
            titleWidth: 0
            title: qsTr("Export Type:")
            detailItem: Item {
                MyComboBox {
                    id: typeBox
                    objectName: "exportTypeBox"
                    width: parent.width
                    height: 30
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: FONTSIZE_DEF
                    spacing: 10
                    // The writer is picked by the extension inside the text.
                    model: [qsTr("Text Files(*.txt)"), qsTr("PDF Files(*.pdf)"),
                            qsTr("HTML Files(*.html)"), qsTr("Doc Files(*.docx)")]
                    currentIndex: 0
                }
            }
        }

        MySettingForm_Item {
            objectName: "rowWithSpeaker"
            titleWidth: 0
            title: qsTr("IDS_WITH_SPEAKER:")
            opItem: MySwitch {
                id: speakerSwitch
                objectName: "withSpeakerSwitch"
                width: 80
                height: 30
                checked: false
            }
        }

        MySettingForm_Item {
            objectName: "rowWithTime"
            titleWidth: 0
            title: qsTr("IDS_WITH_TIME:")
            opItem: MySwitch {
                id: timeSwitch
                objectName: "withTimeSwitch"
                width: 80
                height: 30
                checked: false
            }
        }

        MySettingForm_Item {
            objectName: "rowWithAudio"
            titleWidth: 0
            title: qsTr("IDS_WITH_AUDIO:")
            opItem: MySwitch {
                id: audioSwitch
                objectName: "withAudioSwitch"
                width: 80
                height: 30
                checked: false
            }
        }

        MySettingForm_Item {
            objectName: "rowWithHLCMMT"
            titleWidth: 0
            title: qsTr("IDS_HIGHTLIGHTCOMMENTS:")
            opItem: MySwitch {
                id: hlSwitch
                objectName: "withHLCMMTSwitch"
                width: 80
                height: 30
                checked: false
            }
        }
    }
}
