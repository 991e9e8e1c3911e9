import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3

// One model cell of the language-model dialog: Install, an install's progress, or the choice.
Item {
    id: root
    objectName: "langCell_" + k

    // The dialog (its curlang) and its install manager.
    property var dialog: null
    property var manager: null
    property string k: ""
    // Whether the language has a model of this kind at all.
    property bool shown: true
    property string err: ""
    property bool downloading: false
    property bool installed: false
    property int progress: 0
    property string status: ""
    readonly property string view: !visible ? "" : (downloading ? "progress" : (installed ? "choose" : "install"))

    visible: shown

    Component.onCompleted: {
        err = manager.lastErr(k)
        downloading = shown && manager.isRunning(k)
        if (downloading) {
            progress = manager.progress(k)
            status = manager.status(k)
        }
        installed = shown && langdb.isInstalled(k)
    }

    // Higher-accuracy models need 8 GB (decimal) of memory.
    function memoryAllows() {
        if (!k.endsWith("-h"))
            return true
        if (baseutil.totalMemory() >= 8 * 1000000000)
            return true
        var box = msgbox.createObject(winroot, { "z": 9999999999 })
        box.warning("", qsTr("Sorry, %1GB RAM is required to set higher accuracy language model.").arg(8))
        return false
    }

    function startInstall() {
        if (!memoryAllows())
            return null
        err = ""
        var d = folderDialogComp.createObject(root)
        d.open()
        return d
    }

    function installTo(folderUrl) {
        progress = 0
        status = ""
        manager.beginInstall(k, folderUrl)
        downloading = true
    }

    // A click on the box: it can be checked, never unchecked.
    function choose(box) {
        if (dialog.curlang === k) {
            box.checked = true
        } else if (memoryAllows()) {
            dialog.curlang = k
        } else {
            box.checked = false
        }
        box.checked = Qt.binding(function() { return dialog.curlang === k })
    }

    Connections {
        target: root.manager
        function onProgressUpdate(lang, progress, status) {
            if (lang !== root.k)
                return
            // Also an install started from another dialog.
            root.downloading = root.shown
            root.progress = progress
            root.status = status
        }
        function onFinished(lang, suc, err) {
            if (lang !== root.k)
                return
            root.downloading = root.manager.isRunning(root.k)
            if (suc)
                root.installed = langdb.isInstalled(root.k)
            else
                root.err = err
        }
    }

    Component {
        id: folderDialogComp
        FileDialog {
            id: dlg
            title: qsTr("IDS_SELECT_LANG_SAVE_PATH")
            selectFolder: true
            selectExisting: true
            selectMultiple: false
            folder: langdb.defaultSaveRootUrl()
            onAccepted: {
                var url = dlg.fileUrl.toString()
                dlg.destroy()
                root.installTo(url)
            }
            onRejected: dlg.destroy()
        }
    }

    Loader {
        anchors.centerIn: parent
        sourceComponent: root.view === "progress" ? progressView
                       : root.view === "choose" ? chooseView
                       : root.view === "install" ? installView : null
    }

    Component {
        id: installView
        Column {
            spacing: 3

            SimpleButton {
                objectName: "installBtn"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Install")
                fontSize: FONTSIZE_SUB
                vPadding: 5
                hPadding: 20
                color: "white"
                textColor: TEXTCOLOR_MAIN
                onPressed: root.startInstall()
            }

            Text {
                objectName: "installErr"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.err !== ""
                // One line across the cell, under the button; the tooltip holds the whole text.
                width: Math.max(100, root.width - 10)
                // A download's texts carry an "error: " of their own.
                text: "Error: " + root.err.replace(/^error:\s*/i, "")
                textFormat: Text.PlainText
                color: "red"
                font.pixelSize: FONTSIZE_SUB2
                font.family: FONTFAMILY_MAIN
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight

                MyToolTip {
                    text: parent.text
                }
            }
        }
    }

    Component {
        id: progressView
        Column {
            width: 100
            spacing: 5

            MyProgressBar {
                objectName: "installProgress"
                width: parent.width
                from: 0
                to: 100
                value: root.progress
            }

            Text {
                objectName: "installStatus"
                width: parent.width
                text: root.status
                textFormat: Text.PlainText
                font.pixelSize: FONTSIZE_SUB2
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight

                MyToolTip {
                    text: parent.text
                }
            }
        }
    }

    Component {
        id: chooseView
        MyCheckbox {
            id: box
            objectName: "chooseBox"
            font.pixelSize: FONTSIZE_SUB
            checked: root.dialog.curlang === root.k
            onClicked: root.choose(box)
        }
    }
}
