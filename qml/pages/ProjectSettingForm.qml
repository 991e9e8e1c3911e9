import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3

// Name, folder, files, language, speech rate and speaker display of a new project.
MySettingForm {
    id: root
    objectName: "projectSettingForm"

    property bool showProjectName: true
    property bool canChoosePath: true
    property bool canEditProjectName: true
    property string projectName: ""
    property string projectRoot: prosmgr.defaultRootUrl()
    property var convertFiles: []
    property string lang: {
        var v = settings.get("lang")
        return v !== undefined && v !== null && String(v) !== "" ? String(v) : "en-s"
    }
    property string langDisplay: langdb.display(lang)
    property real speechRate: 0.5
    property bool showSpeaker: false
    property var langPopup: null

    title: qsTr("Project Setting")
    winSize: Qt.size(550, 550)

    onProjectNameChanged: {
        var t = projectName.trim()
        if (t !== projectName)
            projectName = t
    }

    Component.onCompleted: {
        if (projectName === "")
            // The name becomes the folder's: ASCII digits, whatever the user's locale writes.
            projectName = "Project-" + new Date().toLocaleDateString(Qt.locale("C"), "yyyyMMdd")
    }

    function chooseFolder() {
        var dlg = folderDialogComp.createObject(root)
        dlg.open()
        return dlg
    }

    function takeLang(id) {
        lang = id
        langDisplay = langdb.display(lang)
    }

    // The language-model dialog answers by changing its curlang.
    function openLangDialog() {
        var comp = Qt.createComponent("LanguageModelSettingPopup.qml")
        if (comp.status !== Component.Ready)
            return null
        var popup = comp.createObject(langBtn, {
            "curlang": root.lang,
            "x": 155 - root.contentArea.width,
            "y": 40
        })
        if (!popup)
            return null
        if (popup.contentWidth !== undefined)
            popup.contentWidth = root.contentArea.width * 0.86
        if (popup.contentHeight !== undefined)
            popup.contentHeight = 320
        popup.curlangChanged.connect(function() {
            root.takeLang(popup.curlang)
            popup.close()
        })
        langPopup = popup
        popup.open()
        return popup
    }

    Component {
        id: folderDialogComp
        FileDialog {
            title: qsTr("IDS_SELECT_PROJECT_SAVE_PATH")
            selectFolder: true
            selectExisting: true
            selectMultiple: false
            folder: root.projectRoot
            onAccepted: {
                root.projectRoot = fileUrl.toString()
                destroy()
            }
            onRejected: destroy()
        }
    }

    settingsArea: Column {
        spacing: 0

        MySettingForm_Item {
            objectName: "rowName"
            visible: root.showProjectName
            title: qsTr("Name:")
            detailItem: TextField {
                objectName: "nameField"
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_DEF
                readOnly: !root.canEditProjectName
                selectByMouse: true
                verticalAlignment: TextInput.AlignVCenter
                text: root.projectName
                onTextEdited: root.projectName = text.trim()
            }
        }

        MySettingForm_Item {
            objectName: "rowFolder"
            visible: root.canChoosePath
            title: qsTr("Save Path:")
            detailItem: Text {
                objectName: "folderText"
                text: root.projectRoot
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: TEXTCOLOR_MAIN
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_SUB
            }
            opItem: SimpleButton {
                objectName: "folderButton"
                text: qsTr("Select")
                vPadding: 5
                hPadding: 5
                fixWidth: 80
                fixHeight: 30
                fontSize: FONTSIZE_DEF
                onPressed: root.chooseFolder()
            }
        }

        MySettingForm_Item {
            objectName: "rowFiles"
            visible: root.convertFiles.length > 0
            title: qsTr("Convert:")
            detail: root.convertFiles.map(function(u) { return String(u) }).join("\n")
        }

        MySettingForm_Item {
            objectName: "rowLanguage"
            title: qsTr("Language:")
            detailItem: Text {
                objectName: "langText"
                text: root.langDisplay
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                verticalAlignment: Text.AlignVCenter
                color: TEXTCOLOR_MAIN
                font.family: FONTFAMILY_MAIN
                font.pixelSize: FONTSIZE_SUB
            }
            opItem: SimpleButton {
                id: langBtn
                objectName: "langButton"
                text: qsTr("Set")
                vPadding: 5
                hPadding: 5
                fixWidth: 80
                fixHeight: 30
                fontSize: FONTSIZE_DEF
                onPressed: root.openLangDialog()
            }
        }

        MySettingForm_Item {
            objectName: "rowSpeechRate"
            title: qsTr("Speech Rate:")
            // The slider mirrors itself for a right-to-left locale or layout, and so do its mouse and
            // arrow keys: "Fast" stays beside its lowest value and "Slow" beside its highest,
            // wherever those ends are drawn.
            detailItem: Item {
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: fastLabel.width + rateSlider.width + slowLabel.width + 10
                    height: Math.max(fastLabel.height, rateSlider.height, slowLabel.height)

                    Text {
                        id: fastLabel
                        objectName: "rateFast"
                        anchors.verticalCenter: parent.verticalCenter
                        x: rateSlider.mirrored ? rateSlider.x + rateSlider.width + 5 : 0
                        text: qsTr("Fast")
                        font.pixelSize: FONTSIZE_SUB
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN
                    }
                    ScaleSlider {
                        id: rateSlider
                        objectName: "rateSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        x: (mirrored ? slowLabel.width : fastLabel.width) + 5
                        width: 250
                        from: 0.05
                        to: 1.0
                        value: root.speechRate
                        onMoved: root.speechRate = value
                    }
                    Text {
                        id: slowLabel
                        objectName: "rateSlow"
                        anchors.verticalCenter: parent.verticalCenter
                        x: rateSlider.mirrored ? 0 : rateSlider.x + rateSlider.width + 5
                        text: qsTr("Slow")
                        font.pixelSize: FONTSIZE_SUB
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN
                    }
                }
            }
        }

        MySettingForm_Item {
            objectName: "rowSpeaker"
            titleWidth: 0
            title: qsTr("Speaker:")
            opItem: MySwitch {
                objectName: "speakerSwitch"
                width: 80
                height: 30
                checked: root.showSpeaker
                // The switch toggles itself; the form only takes the answer.
                onClicked: root.showSpeaker = checked
            }
        }
    }
}
