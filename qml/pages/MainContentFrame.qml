import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtQuick.Layouts 1.3
import ProjectMainController 1.0
import ConversationsItemModel 1.0
import CommentItemModel 1.0
import InitablesThread 1.0

// The page of one open project: enters it, prepares controller and models under a busy mask,
// then shows the transcript beside the highlights panel and starts or resumes the work.
Item {
    id: root
    objectName: "mainContentFrame"

    property string projectUrl: ""
    property string convertFileUrl: ""
    property int mode: ProjectMainController.None

    // True from the start of the initialiser thread until its answer has been handled.
    readonly property bool initialising: initBusy || tdInits.running
    property bool initBusy: false
    // A leave asked for while initialising; it runs once the initialisation has ended.
    property var pendingLeave: null
    readonly property Item mainframeItem: loader.item && loader.item.objectName === "mainframe" ? loader.item : null

    function nav(_nav) {
        if (initialising) {
            pendingLeave = _nav
            return
        }
        var cp = prosmgr.cp
        if (cp && (cp.isRunning || cp.isStarting)) {
            msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_STOP_RUNNING_PROJECTS?"), function() {
                if (prosmgr.cp)
                    prosmgr.cp.stop()
                _nav()
            })
            return
        }
        _nav()
    }

    function localPath(url) {
        var s = String(url)
        return s.indexOf("file://") === 0 ? decodeURIComponent(s.substring(7)) : s
    }

    // Deferred: entering runs while the page is still being created by the navigation.
    function fail(text) {
        msgbox.createObject(winroot).critical("", text)
        Qt.callLater(function() { navUtil.nav("Projects.qml") })
    }

    function enter() {
        if (!prosmgr.enterProject(projectUrl) || !prosmgr.cp) {
            fail(prosmgr.lastErr)
            return
        }
        tdInits.inits = [prosmgr.cp, conversationsItemModel, commentItemModel]
        initBusy = true
        tdInits.start()
    }

    function onInitialised(res, err) {
        initBusy = false
        if (pendingLeave) {
            var leave = pendingLeave
            pendingLeave = null
            leave()
            return
        }
        if (!res) {
            fail(err)
            return
        }
        loader.sourceComponent = mainComp
        startWork()
    }

    function startWork() {
        var cp = prosmgr.cp
        if (cp.isConvertingFile() && cp.convertStatus() === 0) {
            // A cut-off conversion whose file is gone would fail at every opening: offer to drop it.
            if (!cp.convertFileExists()) {
                msgbox.createObject(winroot).question("", qsTr("The file of the unfinished conversion no longer exists:<br/>%1<br/><br/>Clear the unfinished conversion? Its segments will be deleted.")
                                                      .arg(richtext.escape(String(localPath(cp.info("convert"))))),
                                                      function() { if (prosmgr.cp) prosmgr.cp.convertClear() })
                return
            }
            cp.convertContinue()
            return
        }
        switch (mode) {
        case ProjectMainController.Record:
            cp.startRecord()
            break
        case ProjectMainController.Transcribe:
            cp.startTranscribe()
            break
        case ProjectMainController.Convert:
            if (convertFileUrl !== "") {
                cp.convertFileUrl = convertFileUrl
                cp.startConvert()
            }
            break
        default:
            break
        }
    }

    CommentItemModel {
        id: commentItemModel
        objectName: "commentItemModel"
        onHighlightDeleted: conversationsItemModel.removeHighLight(segId, hlId)
    }

    // Replies still being written, shown or scrolled away, are sent when the page is left or
    // the program ends.
    Connections {
        target: typeof appquit !== "undefined" ? appquit : null
        function onStoring() {
            if (!commentItemModel.sendDrafts())
                msgbox.createObject(winroot).critical("", commentItemModel.lastErr)
        }
    }

    ConversationsItemModel {
        id: conversationsItemModel
        objectName: "conversationsItemModel"
        onAfterDeleteSeg: commentItemModel.onAfterDeleteSeg(segId)
        Component.onCompleted: baseutil.qmlSetRootProperty("conversationsItemModel", conversationsItemModel)
    }

    InitablesThread {
        id: tdInits
        onInitFinished: root.onInitialised(res, err)
        Component.onCompleted: root.enter()
    }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: busyComp
    }

    Component {
        id: busyComp
        Item {
            objectName: "busyPage"
            BusyMask { objectName: "busyMask" }
        }
    }

    Component {
        id: mainComp

        C1.SplitView {
            id: mainframe
            objectName: "mainframe"
            orientation: Qt.Horizontal

            signal gotoSeg(int segId)
            signal gotoCItem(int cid)

            function showRight() {
                rightFrame.visible = true
            }

            readonly property bool rightShown: rightFrame.visible

            handleDelegate: Item {
                width: 2
                implicitHeight: 20

                Line {
                    width: 1
                    height: parent.height
                    anchors.horizontalCenter: parent.horizontalCenter
                }

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                }
            }

            Item {
                id: leftFrame
                Layout.fillWidth: true
                height: parent ? parent.height : 0

                // The transcript with its toolbar and control bar.
                Loader {
                    id: conversationsLoader
                    objectName: "conversationsLoader"
                    anchors.fill: parent
                    source: "Conversations.qml"
                }

                Image {
                    id: toggle
                    objectName: "panelToggle"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: sourceSize.height > 0 ? sourceSize.height * width / sourceSize.width : 0
                    fillMode: Image.PreserveAspectFit
                    source: rightFrame.visible ? "qrc:/qrc/splitview_handle2.png" : "qrc:/qrc/splitview_handle.png"

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onPressed: rightFrame.visible = !rightFrame.visible
                    }
                }
            }

            MyRectangle {
                id: rightFrame
                objectName: "rightFrame"
                visible: false
                width: mainframe.width * 0.3
                height: parent ? parent.height : 0
                color: "#ffffff"
                radius: 10
                radiusLeftTop: false
                radiusLeftBottom: false
                radiusRightTop: false

                // The highlights and comments panel.
                Loader {
                    objectName: "takeawaysLoader"
                    anchors.fill: parent
                    source: "ConversationTakeaways.qml"
                }
            }
        }
    }
}
