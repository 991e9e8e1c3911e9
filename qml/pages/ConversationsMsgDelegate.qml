import QtQuick 2.9

// One transcript row: time badge, voice button and the editable bubble; the play bar over it.
Item {
    id: row

    readonly property ListView view: ListView.view
    readonly property var cp: prosmgr.cp
    readonly property bool isSeg: !model.partial && model.id != 0
    readonly property bool selected: ListView.isCurrentItem
    readonly property bool send: model.send
    readonly property alias editor: msgEdit
    readonly property alias playBar: playBarLoader.item
    // What the editor showed of the stored message: a text that differs is not stored yet.
    property string rememberedText: ""
    property string rememberedSpeaker: ""
    // The box telling why this bubble's save failed, while it is open.
    property Item saveErrBox: null

    width: view ? view.width : 0
    height: visible ? content.height : 0
    visible: !model.partial || (cp !== null && cp.isRunning !== 0 && model.message !== "")

    function showToast(text) {
        toast.createObject(winroot).show(text)
    }

    function critical(text) {
        msgbox.createObject(winroot).critical("", text)
    }

    // Rows move when segments are deleted: every action finds its row again by the segment id.
    function currentIdx() {
        return isSeg ? conversationsItemModel.idxFromSegId(model.id) : -1
    }

    // A failed save leaves the bubble unsaved, so the next leave, page leave or quit tries again.
    function save(html) {
        var i = currentIdx()
        if (i < 0)
            return false
        if (!conversationsItemModel.updateSegHtml(i, html)) {
            // One box while the failure lasts: the box takes the focus as it opens, which ends
            // the editing and tries once more, so it is known as this bubble's before it opens.
            if (!saveErrBox || !saveErrBox.visible) {
                saveErrBox = msgbox.createObject(winroot)
                saveErrBox.critical("", conversationsItemModel.lastErr)
            }
            return false
        }
        rememberedText = msgEdit.getFormattedText(0, msgEdit.length)
        return true
    }

    function storeIfChanged() {
        if (!isSeg)
            return
        var html = msgEdit.getFormattedText(0, msgEdit.length)
        if (html !== rememberedText)
            save(html)
    }

    function saveWhole() {
        return save(msgEdit.getFormattedText(0, msgEdit.length))
    }

    function plain(start, end) {
        return msgEdit.getText(start, end).replace(/[\u2028\u2029]/g, "\n")
    }

    // --- playback: none while the project records, transcribes, converts or starts ---

    function playBusy() {
        return !cp || cp.isRunning !== 0 || cp.isStarting !== 0
    }

    function playOrPause() {
        if (playBusy())
            return
        var i = currentIdx()
        if (i < 0)
            return
        if (cp.playIdx !== i)
            conversationsItemModel.play(i)
        else if (cp.playPaused)
            cp.playResume()
        else
            cp.playPause()
    }

    function playStop() {
        if (playBusy())
            return
        cp.playStop()
    }

    function playPrev() {
        if (playBusy())
            return
        var i = currentIdx()
        if (i > 0 && conversationsItemModel.play(i - 1))
            view.currentIndex = i - 1
    }

    function playNext() {
        if (playBusy())
            return
        var i = currentIdx()
        if (i >= 0 && conversationsItemModel.play(i + 1))
            view.currentIndex = i + 1
    }

    function voicePressed() {
        view.currentIndex = model.idx
        playStop()
        playOrPause()
    }

    // --- editing ---

    function highlightSelection() {
        var s = msgEdit.selectionStart
        var e = msgEdit.selectionEnd
        if (s >= e)
            return 0
        var fmt = msgEdit.getFormattedText(s, e)
        if (richtext.containsHighlight(fmt)) {
            showToast(qsTr("Unable to highlight because selected text is already highlighted!"))
            return 0
        }
        var raw = msgEdit.getText(s, e)
        // The anchor holds text only: a picture in the selection would be lost.
        if (/<img/i.test(fmt) || raw.indexOf("\ufffc") >= 0) {
            showToast(qsTr("Unable to highlight because the selection contains a picture!"))
            return 0
        }
        var text = raw.trim()
        if (text === "")
            return 0
        // Only the trimmed words are replaced, so the blanks around them stay between the words.
        var lead = raw.length - raw.replace(/^\s+/, "").length
        var trail = raw.length - raw.replace(/\s+$/, "").length
        s += lead
        e -= trail
        var id = commentItemModel.addHighlight(model.id, richtext.highlightText(text))
        if (id == 0) {
            showToast("Create highlight failed.")
            return 0
        }
        baseutil.textEditReplaceSel(msgEdit.textDocument, s, e, richtext.highlightHtml(id, text))
        saveWhole()
        mainframe.gotoCItem(id)
        return id
    }

    function comment() {
        var s = msgEdit.selectionStart
        var e = msgEdit.selectionEnd
        var text = s < e ? plain(s, e) : plain(0, msgEdit.length)
        var id = commentItemModel.addComment(model.id, text)
        if (id == 0) {
            if (commentItemModel.lastErr !== "")
                critical(commentItemModel.lastErr)
            return 0
        }
        mainframe.gotoCItem(id)
        return id
    }

    function boldSelection() {
        baseutil.textEditAppendBoldFormat(msgEdit.textDocument, msgEdit.selectionStart, msgEdit.selectionEnd)
        saveWhole()
    }

    function copy() {
        var s = msgEdit.selectionStart
        var e = msgEdit.selectionEnd
        baseutil.copyText(s < e ? plain(s, e) : plain(0, msgEdit.length))
        showToast(qsTr("Successfully copied!"))
    }

    function copySelection(cut) {
        var s = msgEdit.selectionStart
        var e = msgEdit.selectionEnd
        if (!richtext.copy(msgEdit.textDocument, s, e, cp ? cp.projectUrl : ""))
            return
        if (cut)
            msgEdit.remove(s, e)
    }

    function insertHtmlAtCursor(html) {
        var p = msgEdit.cursorPosition
        baseutil.textEditReplaceSel(msgEdit.textDocument, p, p, html)
        saveWhole()
    }

    // Pasted markup goes through the filter; its local pictures are copied into the project.
    function pasteFiltered(selection) {
        if (!isSeg || !cp)
            return false
        var s = selection ? msgEdit.cursorPosition : msgEdit.selectionStart
        var e = selection ? msgEdit.cursorPosition : msgEdit.selectionEnd
        if (!richtext.paste(msgEdit.textDocument, s, e, cp.projectUrl, selection))
            return false
        saveWhole()
        return true
    }

    function deleteNow() {
        var i = currentIdx()
        if (i < 0 || !conversationsItemModel.deleteSeg(i)) {
            if (i >= 0)
                critical(conversationsItemModel.lastErr)
            return false
        }
        // Moved away and back so the row now in that place takes the selection and the focus.
        var v = view
        v.currentIndex = v.currentIndex + 1
        if (v.currentIndex > v.count - 2)
            v.currentIndex = v.count - 2
        else
            v.currentIndex = v.currentIndex - 1
        return true
    }

    function askDelete() {
        msgbox.createObject(winroot).question("", qsTr("IDS_CONFIRM_DELETE_THIS_RESULT?"), function() {
            row.deleteNow()
        })
    }

    // The editor shows the stored message afresh after every change of it, its own saves
    // included; the cursor and the selection stay where they were, so a save on leaving the
    // window neither moves the next typed key nor an inserted picture.
    function showMessage() {
        var pos = msgEdit.cursorPosition
        var anchor = pos === msgEdit.selectionStart ? msgEdit.selectionEnd : msgEdit.selectionStart
        msgEdit.text = "<style>a {text-decoration:none;}</style>" + model.message
        var last = msgEdit.length
        msgEdit.cursorPosition = Math.min(anchor, last)
        if (pos !== anchor)
            msgEdit.moveCursorSelection(Math.min(pos, last), TextEdit.SelectCharacters)
        rememberedText = msgEdit.getFormattedText(0, msgEdit.length)
    }

    readonly property string message: model.message
    onMessageChanged: showMessage()

    function takeSelection() {
        if (selected && isSeg) {
            msgEdit.forceActiveFocus()
            view.currentEditor = msgEdit
        }
    }

    onSelectedChanged: takeSelection()
    Component.onCompleted: {
        showMessage()
        rememberedSpeaker = model.speaker
        takeSelection()
    }
    Component.onDestruction: {
        if (view && view.currentEditor === msgEdit)
            view.currentEditor = null
    }

    // A bubble whose save failed, no longer being edited, is stored when the page is left or
    // the program ends; the one being edited stores as its editing ends.
    Connections {
        target: typeof appquit !== "undefined" ? appquit : null
        function onStoring() {
            if (!msgEdit.activeFocus)
                row.storeIfChanged()
        }
    }

    Connections {
        target: row.cp
        ignoreUnknownSignals: true
        function onPlayEnded(playId, hasErr, err) {
            if (playId === model.idx && hasErr)
                row.critical(err)
        }
    }

    Column {
        id: content
        width: parent.width
        spacing: 5

        Item {
            visible: model.time !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: timeText.width
            height: timeText.height

            BorderImage {
                anchors.fill: parent
                source: "qrc:/qrc/round.png"
                border { left: 7; right: 7; top: 5; bottom: 7 }
                horizontalTileMode: BorderImage.Stretch
                verticalTileMode: BorderImage.Stretch
            }

            Text {
                id: timeText
                objectName: "timeBadge"
                topPadding: 5
                bottomPadding: 7
                leftPadding: 7
                rightPadding: 7
                font.pixelSize: FONTSIZE_SUB
                font.family: FONTFAMILY_MAIN
                color: "#586770"
                textFormat: Text.RichText
                text: model.time
            }
        }

        Row {
            id: line
            spacing: 10
            anchors.right: row.send ? parent.right : undefined
            anchors.left: row.send ? undefined : parent.left
            layoutDirection: row.send ? Qt.RightToLeft : Qt.LeftToRight

            Rectangle {
                id: voiceBtn
                objectName: "voiceButton"
                visible: !model.partial
                width: 26
                height: 26
                radius: 13
                y: 5
                color: row.cp && row.cp.showSpeaker ? model.speakerColor : "#02BAFF"

                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.6
                    height: parent.height * 0.6
                    sourceSize.width: 32
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/qrc/btn_voice.png"
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onPressed: row.voicePressed()
                }
            }

            Item {
                id: bubble
                objectName: "bubble"
                width: bubbleCol.width
                height: bubbleCol.height

                BorderImage {
                    anchors.fill: parent
                    source: "qrc:/qrc/" + (row.send ? "bb2" : "bb1") + (row.selected ? "_2" : "") + ".png"
                    border.left: row.send ? 6 : 22
                    border.right: row.send ? 19 : 8
                    border.top: 19
                    border.bottom: 8
                    horizontalTileMode: BorderImage.Stretch
                    verticalTileMode: BorderImage.Stretch
                }

                Column {
                    id: bubbleCol
                    leftPadding: row.send ? 12 : 25
                    rightPadding: row.send ? 25 : 11
                    topPadding: 10
                    bottomPadding: 10
                    spacing: 10

                    TextEdit {
                        id: speakerEdit
                        objectName: "speakerEdit"
                        visible: !model.partial && row.cp !== null && row.cp.showSpeaker
                        width: Math.max(implicitWidth, msgEdit.width)
                        horizontalAlignment: row.send ? TextEdit.AlignRight : TextEdit.AlignLeft
                        rightPadding: 28
                        textFormat: TextEdit.PlainText
                        font.pixelSize: FONTSIZE_DEF
                        font.family: FONTFAMILY_MAIN
                        color: model.speakerColor
                        selectByMouse: true
                        selectByKeyboard: true
                        text: model.speaker
                        Keys.onPressed: {
                            if (event.key === Qt.Key_Tab || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                msgEdit.forceActiveFocus()
                                event.accepted = true
                            }
                        }
                        onEditingFinished: {
                            if (text === row.rememberedSpeaker)
                                return
                            var i = row.currentIdx()
                            if (i < 0)
                                return
                            var ok = conversationsItemModel.updateSpeakerName(i, text)
                            if (!ok)
                                row.critical(conversationsItemModel.lastErr)
                            // The stored name shows: as stored (one line), or the one before when
                            // refused; later renames show again.
                            text = Qt.binding(function() { return model.speaker })
                            if (ok)
                                row.rememberedSpeaker = text
                        }
                    }

                    MyTextEdit {
                        id: msgEdit
                        objectName: "messageEdit"
                        property Item row: row
                        maxWidth: row.width * 0.8
                        minWidth: /<img/i.test(model.message) ? 220 : 100
                        font.pixelSize: FONTSIZE_DEF
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN2
                        selectedTextColor: "#ffffff"
                        selectionColor: "#0078D7"
                        textFormat: TextEdit.RichText
                        readOnly: !row.isSeg
                        baseUrl: row.cp ? row.cp.projectUrl + "/" : ""

                        // The X11 selection paste would bypass the filter.
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.MiddleButton
                            onClicked: {
                                if (msgEdit.readOnly)
                                    return
                                msgEdit.cursorPosition = msgEdit.positionAt(mouse.x, mouse.y)
                                row.pasteFiltered(true)
                            }
                        }

                        // Dropped markup and files go through the same filter as a paste.
                        DropArea {
                            anchors.fill: parent
                            enabled: !msgEdit.readOnly
                            onDropped: {
                                var urls = []
                                for (var i = 0; i < drop.urls.length; ++i)
                                    urls.push(String(drop.urls[i]))
                                var pos = msgEdit.positionAt(drop.x, drop.y)
                                if (row.cp && richtext.insertDropped(msgEdit.textDocument, pos, drop.hasHtml ? drop.html : "",
                                                                     urls, drop.hasText ? drop.text : "", row.cp.projectUrl))
                                    row.saveWhole()
                                drop.accept()
                            }
                        }

                        onActiveFocusChanged: {
                            if (activeFocus && row.isSeg)
                                row.view.currentIndex = model.idx
                        }
                        onEditingFinished: row.storeIfChanged()
                        onLinkActivated: {
                            if (link.charAt(0) === "#") {
                                var hl = richtext.highlightIdOfLink(link)
                                if (hl > 0)
                                    mainframe.gotoCItem(hl)
                                return
                            }
                            var target = baseutil.linkTarget(row.cp.projectUrl, link)
                            if (target !== "")
                                Qt.openUrlExternally(target)
                        }
                        Keys.onPressed: {
                            // The copy gives the pictures addresses a paste elsewhere can read.
                            if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)) {
                                row.copySelection(event.matches(StandardKey.Cut) && !readOnly)
                                event.accepted = true
                                return
                            }
                            if (event.matches(StandardKey.Paste)) {
                                if (!readOnly)
                                    row.pasteFiltered(false)
                                event.accepted = true
                                return
                            }
                            switch (event.key) {
                            case Qt.Key_F1:
                                row.playPrev()
                                break
                            case Qt.Key_F2:
                                row.playOrPause()
                                break
                            case Qt.Key_F3:
                                row.playStop()
                                break
                            case Qt.Key_F4:
                                row.playNext()
                                break
                            case Qt.Key_Tab: {
                                var n = row.view.count
                                if (model.idx + 1 < n - 1)
                                    row.view.currentIndex = model.idx + 1
                                else if (n > 1)
                                    row.view.currentIndex = 0
                                break
                            }
                            default:
                                return
                            }
                            event.accepted = true
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: playBarLoader
        objectName: "playBarLoader"
        active: row.isSeg && row.cp !== null && row.cp.playIdx === model.idx
        anchors.horizontalCenter: parent.horizontalCenter
        y: -5
        z: 10
        source: "PlayBar.qml"
        onLoaded: item.row = row
    }
}
