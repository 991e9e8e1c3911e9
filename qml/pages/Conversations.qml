import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.3
import ProjectMainController 1.0

// The transcript of the open project: title, toolbar, the bubbles and the control bar.
Item {
    id: root
    objectName: "conversations"

    readonly property var cp: prosmgr.cp
    readonly property alias list: listView
    readonly property var editor: listView.currentEditor
    readonly property bool busy: !cp || cp.isRunning !== 0 || cp.isStarting !== 0

    function showToast(text) {
        toast.createObject(winroot).show(text)
    }

    function pictureHtml(rel, w, h) {
        return richtext.pictureHtml(rel, w, h)
    }

    // Inserts a saved picture at the editor's cursor; a picture of size 0 by 0 was not saved.
    function insertPicture(target, rel, size) {
        if (!target)
            return false
        if (!size || size.width <= 0 || size.height <= 0) {
            msgbox.createObject(winroot).critical("", baseutil.saveImageErr())
            return false
        }
        target.row.insertHtmlAtCursor(pictureHtml(rel, size.width, size.height))
        return true
    }

    function pasteClipboardPicture(target) {
        var rel = "images/" + baseutil.genUUID() + ".jpg"
        return insertPicture(target, rel, baseutil.saveClipboardImage(cp.projectUrl + "/" + rel))
    }

    function pictureFromFile(target, fileUrl) {
        var ext = baseutil.fileExt(fileUrl)
        var rel = "images/" + baseutil.genUUID() + "." + (ext !== "" ? ext : "jpg")
        return insertPicture(target, rel, baseutil.saveImg(fileUrl, cp.projectUrl + "/" + rel))
    }

    function choosePhotoFile(target) {
        var dlg = photoDialogComp.createObject(root, { "target": target })
        dlg.open()
        return dlg
    }

    // The file dialog or the menu it opened, or null.
    function photo(button) {
        var target = listView.currentEditor
        if (!target)
            return null
        if (!baseutil.clipboardHasImage())
            return choosePhotoFile(target)
        var menu = photoMenuComp.createObject(button, { "target": target, "y": button.height + 25 })
        menu.open()
        return menu
    }

    function openExport() {
        var comp = Qt.createComponent("ExportSetting.qml")
        if (comp.status !== Component.Ready)
            return
        comp.createObject(winroot, { "projectUrls": [cp.projectUrl] })
    }

    Component {
        id: photoDialogComp
        FileDialog {
            property var target: null
            title: qsTr("IDS_SELECT_PHOTO")
            selectExisting: true
            selectMultiple: false
            selectFolder: false
            nameFilters: ["Support Files(*.jpg *.jpeg *.png *.bmp)"]
            folder: shortcuts.documents
            onAccepted: {
                root.pictureFromFile(target, fileUrl.toString())
                destroy()
            }
            onRejected: destroy()
        }
    }

    Component {
        id: photoMenuComp
        MyContextMenu {
            id: menu
            property var target: null
            items: [
                MyContextMenuBtn {
                    text: qsTr("IDS_FROM_CLIPBOARD")
                    onPressed: {
                        var t = menu.target
                        menu.close()
                        root.pasteClipboardPicture(t)
                    }
                },
                MyContextMenuBtn {
                    text: qsTr("IDS_CHOOSE")
                    onPressed: {
                        var t = menu.target
                        menu.close()
                        root.choosePhotoFile(t)
                    }
                }
            ]
        }
    }

    Connections {
        target: root.cp
        ignoreUnknownSignals: true
        function onStarted(suc) {
            if (!suc)
                msgbox.createObject(winroot).critical("", root.cp.lastErr)
        }
        function onStopped() {
            if (root.cp.mode === ProjectMainController.Convert && root.cp.hasErr)
                msgbox.createObject(winroot).critical("", root.cp.lastErr)
        }
        function onNewHighlight(hl) { mainframe.showRight() }
    }

    Connections {
        target: mainframe
        function onGotoSeg(segId) {
            var i = conversationsItemModel.idxFromSegId(segId)
            if (i >= 0)
                listView.currentIndex = i
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 30
        anchors.bottomMargin: 10
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(headerCol.height, exportBtn.height)

            Column {
                id: headerCol
                width: parent.width
                spacing: 10

                TextEdit {
                    id: titleEdit
                    objectName: "titleEdit"
                    width: parent.width - 100
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: FONTSIZE_TITLE1
                    font.bold: true
                    font.family: FONTFAMILY_MAIN
                    color: TEXTCOLOR_MAIN
                    selectByMouse: true
                    selectByKeyboard: true
                    // A title that could not be stored stays in the field, with the reason
                    // shown; the next Return, leave or quit tries again.
                    property bool unsaved: false

                    function store() {
                        if (!root.cp)
                            return
                        var typed = text
                        if (root.cp.renameProject(typed)) {
                            unsaved = false
                            text = Qt.binding(function() { return root.cp ? root.cp.projectName : "" })
                            return
                        }
                        msgbox.createObject(winroot).critical("", root.cp.lastErr)
                        unsaved = true
                        text = typed
                    }

                    text: root.cp ? root.cp.projectName : ""
                    // A title is one line: Return ends the editing instead of breaking it.
                    Keys.onPressed: {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            root.forceActiveFocus()
                            event.accepted = true
                        }
                    }
                    onEditingFinished: store()

                    Connections {
                        target: typeof appquit !== "undefined" ? appquit : null
                        function onStoring() {
                            if (titleEdit.unsaved && !titleEdit.activeFocus)
                                titleEdit.store()
                        }
                    }
                }

                Text {
                    objectName: "createdText"
                    width: parent.width - 100
                    font.pixelSize: FONTSIZE_SUB
                    font.family: FONTFAMILY_MAIN
                    color: "gray"
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: {
                        var secs = root.cp ? root.cp.info("created") : undefined
                        return secs ? Qt.formatDateTime(new Date(secs * 1000), "yyyy-MM-dd hh:mm:ss") : ""
                    }
                }
            }

            SimpleButton {
                id: exportBtn
                objectName: "exportButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                hPadding: 10
                vPadding: 8
                iconSource: "qrc:/qrc/export2.png"
                iconWidth: 12
                iconSpacing: 10
                text: qsTr("Export")
                enabled: !root.busy
                onPressed: root.openExport()
            }
        }

        Row {
            Layout.topMargin: 20
            spacing: 15

            ConversationsEditBtn {
                objectName: "btnHighlight"
                text: qsTr("Highlight")
                iconSource: "qrc:/qrc/btn_highlight.png"
                enabled: root.editor !== null && root.editor.selectedText !== ""
                onPressed: root.editor.row.highlightSelection()
            }
            ConversationsEditBtn {
                objectName: "btnComment"
                text: qsTr("Comment")
                iconSource: "qrc:/qrc/btn_comments.png"
                enabled: root.editor !== null
                onPressed: root.editor.row.comment()
            }
            ConversationsEditBtn {
                id: photoBtn
                objectName: "btnPhoto"
                text: qsTr("Photo")
                iconSource: "qrc:/qrc/btn_photo.png"
                enabled: root.editor !== null
                onPressed: root.photo(photoBtn)
            }
            ConversationsEditBtn {
                objectName: "btnBold"
                text: qsTr("Bold")
                iconSource: "qrc:/qrc/btn_bold.png"
                enabled: root.editor !== null && root.editor.selectedText !== ""
                onPressed: root.editor.row.boldSelection()
            }
            ConversationsEditBtn {
                objectName: "btnCopy"
                text: qsTr("Copy")
                iconSource: "qrc:/qrc/btn_copy.png"
                enabled: root.editor !== null
                onPressed: root.editor.row.copy()
            }
            ConversationsEditBtn {
                objectName: "btnDelete"
                text: qsTr("Delete")
                iconSource: "qrc:/qrc/btn_delete.png"
                enabled: root.editor !== null
                onPressed: root.editor.row.askDelete()
            }
        }

        Line {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            Layout.preferredHeight: 1
        }

        ListView {
            id: listView
            objectName: "conversationList"

            property var currentEditor: null

            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 5
            clip: true
            highlightMoveDuration: 0
            highlightMoveVelocity: -1
            model: conversationsItemModel
            delegate: ConversationsMsgDelegate { }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                snapMode: ScrollBar.SnapOnRelease
            }

            Component.onCompleted: {
                currentIndex = count - 2 >= 0 ? count - 2 : -1
                positionViewAtEnd()
            }

            Connections {
                target: conversationsItemModel
                function onNewPartial() { listView.positionViewAtEnd() }
            }
        }

        ConversationControlBar {
            objectName: "controlBar"
            Layout.fillWidth: true
        }
    }
}
