import QtQuick 2.9
import QtQuick.Dialogs 1.3
import ProjectMainController 1.0
import "SiteConfig.js" as Site

// The first page: the three ways to start a project.
Item {
    id: root
    objectName: "homePage"

    property int mode: ProjectMainController.None

    function openForm(mode, props) {
        root.mode = mode
        var form = formComp.createObject(winroot, props || {})
        form.homeMode = mode
        return form
    }

    function openConvertDialog() {
        var dlg = convertDialogComp.createObject(root)
        dlg.open()
        return dlg
    }

    function filesChosen(urls) {
        if (urls.length === 0)
            return null
        var files = []
        for (var i = 0; i < urls.length; ++i)
            files.push(String(urls[i]))
        return openForm(ProjectMainController.Convert, {
            "convertFiles": files,
            "showProjectName": files.length === 1,
            "projectName": "Convert-" + baseutil.fileName(files[0])
        })
    }

    function transcribe() {
        if (!prosmgr.hasLoopBackDevices()) {
            msgbox.createObject(winroot).information("",
                "To get data from the speaker, please refer to <a href=\"%1\">Here</a> to enable the settings on Mac."
                .arg(Site.tutorialSpeakerUrl()))
            return null
        }
        return openForm(ProjectMainController.Transcribe)
    }

    // OK of the form: stays open (with OK enabled again) on every failure.
    function accept(form) {
        form.okEnabled = false
        if (form.lang === "") {
            msgbox.createObject(winroot).information("", qsTr("IDS_PLEASE_SET_LANGUAGE"))
            form.okEnabled = true
            return false
        }
        settings.put("lang", form.lang)
        langdb.touch(form.lang)
        var files = form.convertFiles
        var target, props
        if (files.length <= 1) {
            if (form.projectName === "") {
                msgbox.createObject(winroot).information("", qsTr("IDS_PLEASE_ENTER_PROJECT_NAME"))
                form.okEnabled = true
                return false
            }
            var url = prosmgr.createProject(form.projectName, form.projectRoot, form.lang, form.speechRate, form.showSpeaker)
            if (url === "") {
                msgbox.createObject(winroot).critical("", prosmgr.lastErr)
                form.okEnabled = true
                return false
            }
            target = "MainContentFrame.qml"
            props = { "mode": form.homeMode, "projectUrl": url, "convertFileUrl": files.length === 1 ? files[0] : "" }
        } else {
            target = "ConvertFilesHandling.qml"
            props = { "convertFiles": files, "lang": form.lang, "rootUrl": form.projectRoot,
                      "speechRate": form.speechRate, "showSpeaker": form.showSpeaker }
        }
        // The form belongs to this page's context: it goes before the page does.
        form.destroy()
        navUtil.nav(target, props)
        return true
    }

    Component {
        id: formComp
        ProjectSettingForm {
            property int homeMode: ProjectMainController.None
            onOkPressed: root.accept(this)
            onClosePressed: destroy()
        }
    }

    Component {
        id: convertDialogComp
        FileDialog {
            title: qsTr("IDS_SELECT_CONVERT_FILES")
            selectExisting: true
            selectMultiple: true
            selectFolder: false
            folder: shortcuts.documents
            onAccepted: {
                root.filesChosen(fileUrls)
                destroy()
            }
            onRejected: destroy()
        }
    }

    Item {
        anchors.centerIn: parent
        width: 600
        height: 500

        Column {
            width: parent.width
            spacing: 5

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                sourceSize.width: 144
                sourceSize.height: 144
                source: "qrc:/qrc/main-icon.png"
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Your Best Automatic Transcription Tool")
                font.bold: true
                font.pixelSize: FONTSIZE_TITLE1
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
            }

            Item { width: 1; height: 10 - parent.spacing }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("The fastest & easiest way to convert audio to text offline")
                font.pixelSize: FONTSIZE_DEF
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN2
            }

            Item { width: 1; height: 50 - parent.spacing }

            Line {
                width: parent.width
            }

            Item { width: 1; height: 50 - parent.spacing }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 25

                HomeItem {
                    objectName: "cardRecord"
                    title: qsTr("Record")
                    source: "qrc:/qrc/home-record.png"
                    description: qsTr("Automatically record & transcribe speech to text offline on PC")
                    onPressed: root.openForm(ProjectMainController.Record)
                }

                HomeItem {
                    objectName: "cardConvert"
                    title: qsTr("Convert")
                    source: "qrc:/qrc/home-convert.png"
                    description: qsTr("Easily convert audio file to text and save as txt, doc, html, pdf, etc")
                    onPressed: root.openConvertDialog()
                }

                HomeItem {
                    objectName: "cardTranscribe"
                    title: qsTr("Transcribe")
                    source: "qrc:/qrc/home-transcribe.png"
                    description: qsTr("Real-time transcription to transcribe audio to text in a few seconds")
                    onPressed: root.transcribe()
                }
            }
        }
    }
}
