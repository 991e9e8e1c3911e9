import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.3
import ProjectMainController 1.0

// The bar under the transcript: what fits the state of the open project's controller.
Rectangle {
    id: root

    property var cp: typeof prosmgr !== "undefined" && prosmgr ? prosmgr.cp : null
    readonly property bool starting: cp ? cp.isStarting !== 0 : false
    readonly property bool running: cp ? cp.isRunning !== 0 : false
    readonly property bool paused: cp ? cp.isPaused !== 0 : false
    readonly property int mode: cp ? cp.mode : ProjectMainController.None
    readonly property bool converting: !starting && running && mode === ProjectMainController.Convert
    readonly property bool live: running && mode === ProjectMainController.Transcribe
    property string elapsedText: "00:00:00"
    // The settings form while one is open.
    property var form: null

    color: "#ffffff"
    implicitHeight: 70
    radius: 15
    border.width: 1
    border.color: "#E9ECEF"

    C1.ExclusiveGroup { id: sourceGroup }

    onRunningChanged: if (running) elapsedText = "00:00:00"

    function critical(text) {
        msgbox.createObject(winroot).critical("", text)
    }

    // The radio buttons follow `devid`; a refused source is reported and the controller keeps the old one.
    function chooseSource(dev) {
        if (!cp)
            return
        var ok = dev === 1 ? cp.switchToMic() : cp.switchToLoopback()
        if (!ok)
            critical(cp.lastErr)
    }

    function tickElapsed() {
        if (!cp)
            return
        var secs = cp.startSecs !== 0 ? Math.floor(Date.now() / 1000) - cp.startSecs : 0
        elapsedText = baseutil.formatSecs(secs)
    }

    function confirmStopConverting() {
        msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_STOP_CONVERTING"), function() {
            if (root.cp)
                root.cp.stop()
        })
    }

    // The main window gives way only once the compact window exists.
    function openCompact(url) {
        if (baseutil.qmlLoad(url))
            winroot.hide()
    }

    function makeForm(props) {
        var comp = Qt.createComponent("qrc:/ProjectSettingForm.qml")
        if (comp.status !== Component.Ready) {
            critical(comp.errorString())
            return null
        }
        props.canChoosePath = false
        props.projectName = cp.projectName
        props.lang = cp.projectLang
        props.speechRate = Number(cp.info("srate"))
        props.showSpeaker = cp.showSpeaker
        var f = comp.createObject(winroot, props)
        form = f
        f.Component.destruction.connect(function() { if (root.form === f) root.form = null })
        f.closePressed.connect(function() { f.destroy() })
        return f
    }

    function storeLanguage(lang) {
        settings.put("lang", lang)
        langdb.touch(lang)
        cp.projectLang = lang
    }

    // Settings while a run goes on: a new language restarts the run with its model.
    function openRunningSettings() {
        if (!cp)
            return
        var f = makeForm({})
        if (!f)
            return
        f.okPressed.connect(function() {
            if (f.projectName === "") {
                msgbox.createObject(winroot).information("", qsTr("IDS_PLEASE_ENTER_PROJECT_NAME"))
                return
            }
            cp.projectName = f.projectName
            cp.setInfo("srate", f.speechRate)
            cp.showSpeaker = f.showSpeaker
            if (f.lang !== cp.projectLang) {
                storeLanguage(f.lang)
                cp.restart()
            }
            f.destroy()
        })
    }

    // Continues the idle project with a new run of `runMode`.
    function openContinue(runMode, files) {
        if (!cp)
            return
        var props = { canEditProjectName: false }
        if (files)
            props.convertFiles = files
        var f = makeForm(props)
        if (!f)
            return
        f.okPressed.connect(function() {
            cp.setInfo("srate", f.speechRate)
            cp.showSpeaker = f.showSpeaker
            if (f.lang !== cp.projectLang)
                storeLanguage(f.lang)
            if (runMode === ProjectMainController.Record) {
                cp.startRecord()
            } else if (runMode === ProjectMainController.Convert) {
                cp.convertFileUrl = String(f.convertFiles[0])
                cp.startConvert()
            } else if (runMode === ProjectMainController.Transcribe) {
                cp.startTranscribe()
            }
            f.destroy()
        })
    }

    function chooseConvertFile() {
        var d = fileDialogComp.createObject(root)
        d.open()
        return d
    }

    Component {
        id: fileDialogComp
        FileDialog {
            title: qsTr("IDS_SELECT_CONVERT_FILE")
            selectExisting: true
            selectMultiple: false
            selectFolder: false
            folder: shortcuts.documents
            onAccepted: {
                root.openContinue(ProjectMainController.Convert, [fileUrl.toString()])
                destroy()
            }
            onRejected: destroy()
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: root.running && !root.paused
        onTriggered: root.tickElapsed()
    }

    // 1. Busy while the models load.
    Item {
        objectName: "busyContent"
        width: 45
        height: 45
        anchors.centerIn: parent
        visible: root.starting

        BusyMask {
            busyWidth: 45
        }
    }

    // 2. Converting a file.
    Item {
        id: convertingContent
        objectName: "convertingContent"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        visible: root.converting

        Column {
            anchors.centerIn: parent
            spacing: 3

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Converting..."
                font.pixelSize: FONTSIZE_SUB
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                MyProgressBar {
                    id: convertBar
                    objectName: "convertBar"
                    anchors.verticalCenter: parent.verticalCenter
                    width: convertingContent.width * 0.6
                    from: 0
                    to: 100
                    value: root.cp ? root.cp.convertProgress : 0
                }

                Text {
                    objectName: "convertPercent"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "%1%".arg(convertBar.value)
                    font.pixelSize: FONTSIZE_SUB
                    font.family: FONTFAMILY_MAIN
                    color: TEXTCOLOR_MAIN
                }
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: convertStop.width
                height: convertStop.height
                color: "#02BAFF"
                radius: 5

                SimpleButton {
                    id: convertStop
                    objectName: "convertStop"
                    vPadding: 3
                    hPadding: 3
                    iconSource: "qrc:/qrc/btn_stop2.png"
                    iconWidth: 12
                    color: "transparent"
                    border.color: "transparent"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("IDS_CTRL_STOP")
                    onPressed: root.confirmStopConverting()
                }
            }
        }
    }

    // 3. The controls of a live run, or the ways to continue an idle project.
    RowLayout {
        objectName: "controlsRow"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 20
        visible: !root.starting && !root.converting

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.running
            visible: active
            sourceComponent: ControlBarIconBtn {
                objectName: "settingsBtn"
                source: "qrc:/qrc/btn_settings.png"
                width: 18
                height: 18
                text: qsTr("IDS_CTRL_SETTINGS")
                onPressed: root.openRunningSettings()
            }
        }

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.live
            visible: active
            sourceComponent: Row {
                spacing: 5
                MyRadioButton {
                    objectName: "speakerRadio"
                    anchors.verticalCenter: parent.verticalCenter
                    indicatorWidth: 12
                    indicatorColor: TEXTCOLOR_MAIN
                    padding: 0
                    checked: root.cp ? root.cp.devid === 2 : false
                    onClicked: root.chooseSource(2)
                }
                ControlBarIconBtn {
                    objectName: "speakerIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/qrc/btn_audio.png"
                    width: 16
                    height: 16
                    text: qsTr("IDS_SOURCE_SPEAKER")
                    onPressed: root.chooseSource(2)
                }
            }
        }

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.live
            visible: active
            sourceComponent: Row {
                spacing: 5
                MyRadioButton {
                    objectName: "micRadio"
                    anchors.verticalCenter: parent.verticalCenter
                    indicatorWidth: 12
                    indicatorColor: TEXTCOLOR_MAIN
                    padding: 0
                    checked: root.cp ? root.cp.devid === 1 : false
                    onClicked: root.chooseSource(1)
                }
                ControlBarIconBtn {
                    objectName: "micIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/qrc/btn_mic.png"
                    width: 16
                    height: 16
                    text: qsTr("IDS_SOURCE_MICROPHONE")
                    onPressed: root.chooseSource(1)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                anchors.centerIn: parent
                sourceComponent: root.running ? runControls : continueRow
            }
        }

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.running
            visible: active
            sourceComponent: ControlBarIconBtn {
                objectName: "highlightBtn"
                source: "qrc:/qrc/btn_highlight.png"
                width: 18
                height: 18
                text: qsTr("IDS_CTRL_HIGHLIGHT")
                enabled: root.cp ? !root.cp.highlightLast : false
                onPressed: root.cp.highlightLast = true
            }
        }

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.live
            visible: active
            sourceComponent: ControlBarIconBtn {
                objectName: "horizontalBtn"
                source: "qrc:/qrc/btn_horizontal.png"
                width: 18
                height: 18
                text: qsTr("IDS_CTRL_DOCK_HORIZONTAL")
                onPressed: root.openCompact("qrc:/DockHorizontal.qml")
            }
        }

        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: root.live
            visible: active
            sourceComponent: ControlBarIconBtn {
                objectName: "verticalBtn"
                source: "qrc:/qrc/btn_vertical.png"
                width: 18
                height: 18
                text: qsTr("IDS_CTRL_DOCK_VERTICAL")
                onPressed: root.openCompact("qrc:/DockVertical.qml")
            }
        }
    }

    Component {
        id: runControls
        Column {
            spacing: 10

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 15
                ControlBarIconBtn {
                    objectName: "pauseBtn"
                    source: "qrc:/qrc/btn_pause.png"
                    width: 14
                    height: 14
                    text: qsTr("IDS_CTRL_PAUSE")
                    visible: root.running && !root.paused
                    onPressed: root.cp.togglePause()
                }
                ControlBarIconBtn {
                    objectName: "resumeBtn"
                    source: "qrc:/qrc/btn_play.png"
                    width: 14
                    height: 14
                    text: qsTr("IDS_CTRL_CONTINUE")
                    visible: !(root.running && !root.paused)
                    onPressed: root.cp.togglePause()
                }
                ControlBarIconBtn {
                    objectName: "stopBtn"
                    source: "qrc:/qrc/btn_stop.png"
                    width: 14
                    height: 14
                    text: qsTr("IDS_CTRL_STOP")
                    onPressed: root.cp.stop()
                }
            }

            Text {
                objectName: "elapsed"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.elapsedText
                font.pixelSize: FONTSIZE_SUB
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN2
            }
        }
    }

    Component {
        id: continueRow
        Row {
            spacing: 20
            ControlBarIconBtn {
                objectName: "continueRecordBtn"
                source: "qrc:/qrc/home-record.png"
                width: 32
                height: 32
                text: qsTr("IDS_CTRL_EXPAND_RECORD")
                onPressed: root.openContinue(ProjectMainController.Record)
            }
            ControlBarIconBtn {
                objectName: "continueConvertBtn"
                source: "qrc:/qrc/home-convert.png"
                width: 32
                height: 32
                text: qsTr("IDS_CTRL_EXPAND_CONVERT")
                onPressed: root.chooseConvertFile()
            }
            ControlBarIconBtn {
                objectName: "continueTranscribeBtn"
                source: "qrc:/qrc/home-transcribe.png"
                width: 32
                height: 32
                text: qsTr("IDS_CTRL_EXPAND_TRANSCRIBE")
                onPressed: root.openContinue(ProjectMainController.Transcribe)
            }
        }
    }
}
