import QtQuick 2.9
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/"

// What the user gives the project page stays where it was given: replies under their own item,
// the cursor across a save on leaving the window, and typed text when storing it fails.
Item {
    id: winroot
    width: 1100
    height: 760

    Component { id: msgbox; MessageBox { } }
    Component { id: toast; MyToast { objectName: "toast"; msleep: 1000 } }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    // Another program's window coming to the front.
    Window {
        id: other
        title: "other window"
        width: 200
        height: 100
    }

    SignalSpy { id: gotoSpy; signalName: "gotoCItem" }

    TestCase {
        id: tc
        name: "KeepInput"
        when: windowShown

        property var page: null
        property var conv: null
        property var list: null
        property var panel: null
        property var cim: null
        property string proj: ""

        function popups(name) {
            var out = []
            for (var i = 0; i < winroot.children.length; ++i)
                if (winroot.children[i].objectName === name)
                    out.push(winroot.children[i])
            return out
        }

        function closeBoxes() {
            var b = popups("messageBox")
            for (var i = 0; i < b.length; ++i)
                b[i].close()
            wait(0)
        }

        function activate() {
            var w = winroot.Window.window
            w.requestActivate()
            tryVerify(function() { return w.active }, 5000, "the test window is active")
        }

        function init() {
            activate()
        }

        function cleanup() {
            other.hide()
            closeBoxes()
            navUtil.nav("Projects.qml")
            closeBoxes()
            if (prosmgr.cp)
                prosmgr.existProject()
            fixture.dropDisk()
        }

        function openProject(url, htmls) {
            proj = url
            verify(fixture.addSegments(proj, htmls))
            navUtil.nav("MainContentFrame.qml", { "projectUrl": proj })
            page = navUtil.top().item
            tryVerify(function() { return page.mainframeItem !== null }, 20000)
            conv = findChild(page.mainframeItem, "conversations")
            list = findChild(conv, "conversationList")
            panel = findChild(page.mainframeItem, "takeawaysLoader").item
            cim = findChild(page, "commentItemModel")
            gotoSpy.target = page.mainframeItem
            gotoSpy.clear()
            waitForRendering(conv)
        }

        function openWith(name, htmls) {
            openProject(fixture.newProject(name), htmls)
        }

        function row(i) {
            list.positionViewAtIndex(i, ListView.Contain)
            return list.itemAtIndex(i)
        }

        function select(i) {
            list.currentIndex = i
            tryVerify(function() { return list.currentEditor !== null && list.currentEditor.row === row(i) })
            return list.currentEditor
        }

        function stored(i) { return fixture.storedSegments(proj)[i].html }

        function button(name) { return findChild(conv, name) }

        // The highlight or comment made through the toolbar on [from, to) of row i.
        function makeItem(btn, i, from, to) {
            var e = select(i)
            e.select(from, to)
            gotoSpy.clear()
            mouseClick(button(btn))
            compare(gotoSpy.count, 1)
            // A new comment hands its reply field the focus a moment later; once served, it
            // cannot take the focus from the typing that follows.
            tryVerify(function() { return cim.focusInputCItemId === -1 }, 2000, "the new item's focus request was served")
            return gotoSpy.signalArguments[0][0]
        }

        // The panel's item of that id, found by its data, not by its row number.
        function itemOf(cid) {
            for (var i = 0; i < panel.list.count; ++i) {
                panel.list.positionViewAtIndex(i, ListView.Contain)
                var it = panel.list.itemAtIndex(i)
                if (it && it.d.id === cid) {
                    waitForRendering(panel)
                    return it
                }
            }
            return null
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus })
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            compare(field.text, text, "typed into the field")
        }

        function reply(cid, text) {
            var it = itemOf(cid)
            verify(it !== null, "item " + cid + " shown")
            typeInto(it.replyField, text)
            keyClick(Qt.Key_Return)
            return it
        }

        function pressMenu(btn, name) {
            mouseClick(btn)
            var del = null
            tryVerify(function() { del = findChild(btn, name); return del !== null && del.visible })
            mouseClick(del)
            // The menu hands the focus back as it closes.
            tryVerify(function() { return !btn || findChild(btn, name) === null })
        }

        function deleteFirstReply(cid) {
            var it = itemOf(cid)
            var text = findChild(it, "replyText")
            mouseMove(text, 5, 5)
            var btn = findChild(it, "replyMenuBtn")
            tryVerify(function() { return btn.visible })
            pressMenu(btn, "deleteReplyBtn")
        }

        function deleteItem(cid) {
            pressMenu(findChild(itemOf(cid), "itemMenuBtn"), "deleteItemBtn")
            compare(cim.idxFromCItemId(cid), -1)
        }

        function test_replyStaysWithItsItem() {
            openWith("replies", ["alpha beta", "gamma delta", "epsilon zeta"])
            var a = makeItem("btnHighlight", 0, 0, 5)
            var b = makeItem("btnComment", 1, 0, 5)
            compare(cim.idxFromCItemId(b), 0, "the comment went in above the highlight")
            reply(a, "on a")
            compare(fixture.storedReplies(proj, a), ["on a"])
            compare(fixture.storedReplies(proj, b), [])
            reply(b, "on b")
            deleteFirstReply(a)
            compare(fixture.storedReplies(proj, a), [])
            compare(fixture.storedReplies(proj, b), ["on b"])

            // Removals move the rows below the removed one up.
            var c = makeItem("btnHighlight", 2, 0, 7)
            compare(cim.idxFromCItemId(c), 0)
            deleteItem(c)
            reply(a, "again a")
            compare(fixture.storedReplies(proj, a), ["again a"])
            deleteItem(b)
            compare(cim.idxFromCItemId(a), 0)
            reply(a, "last")
            deleteFirstReply(a)
            compare(fixture.storedReplies(proj, a), ["last"])
            compare(fixture.storedReplies(proj, b), [], "deleted with its item")
        }

        function test_cursorKeptAcrossTheLeaveSave_data() {
            return [
                { tag: "cursor", sel: [6, 6], typed: "helloXY world" },
                { tag: "selection made backwards", sel: [9, 7], typed: "helloX Yrld" }
            ]
        }

        function test_cursorKeptAcrossTheLeaveSave(data) {
            openWith("leave-" + data.tag, ["hello world", "second"])
            var e = select(0)
            e.cursorPosition = 5
            keyClick("X")
            e.cursorPosition = data.sel[0]
            e.moveCursorSelection(data.sel[1], TextEdit.SelectCharacters)
            other.show()
            // Asked again until the window is mapped and can take the focus.
            tryVerify(function() { other.requestActivate(); return other.active }, 5000, "the other window in front")
            // A window in front of this one (the test window counts as active while a window it
            // owns has the focus): the editor loses the focus.
            tryVerify(function() { return !e.activeFocus }, 5000, "the editor lost the focus")
            tryVerify(function() { return stored(0).indexOf("helloX world") >= 0 }, 5000, "saved on leaving")
            compare(e.cursorPosition, data.sel[1])
            compare(e.selectionStart, Math.min(data.sel[0], data.sel[1]))
            compare(e.selectionEnd, Math.max(data.sel[0], data.sel[1]))
            activate()
            tryVerify(function() { return e.activeFocus })
            keyClick("Y")
            compare(e.getText(0, e.length), data.typed)
            select(1)
            verify(stored(0).indexOf(data.typed) >= 0, stored(0))
        }

        function test_pictureFromTheDialogLandsAtTheCursor() {
            openWith("dialog-picture", ["left right"])
            var e = select(0)
            e.cursorPosition = 4
            keyClick("X")
            var pic = fixture.picture("dialog.png", 30, 20)
            var dlg = conv.photo(button("btnPhoto"))
            verify(dlg !== null && dlg.visible, "the file dialog opened")
            // As a window manager does, the dialog comes to the front; the bubble saves.
            tryVerify(function() {
                return fixture.activateWindowTitled(dlg.title) && !e.activeFocus
            }, 5000, "the dialog in front")
            tryVerify(function() { return stored(0).indexOf("leftX right") >= 0 }, 5000)
            dlg.clearSelection()
            verify(dlg.addSelection(pic))
            dlg.accept()
            var shown = e.getText(0, e.length)
            compare(shown.indexOf("\ufffc"), 5, "the picture right after the typed X: " + shown)
            verify(/>leftX<a href="images\/[0-9a-f]{32}\.png"><img /.test(stored(0)), stored(0))
        }

        // On a full disk every refusal says why and the screen shows what is stored.
        function test_fullDisk_data() {
            return [
                { tag: "reply stays in its field" },
                { tag: "comment" },
                { tag: "picture leaves no file" },
                { tag: "speaker name" },
                { tag: "title" }
            ]
        }

        function test_fullDisk(data) {
            var url = fixture.newProjectOnSmallDisk("full", 2 * 1024 * 1024)
            if (url === "")
                skip("no tmpfs can be mounted here")
            openProject(url, ["alpha beta", "gamma"])
            var a = makeItem("btnHighlight", 0, 0, 5)
            reply(a, "stored first")
            compare(fixture.storedReplies(proj, a), ["stored first"])
            var e = select(1)
            verify(fixture.fillDisk(proj))
            closeBoxes()

            var err = ""
            if (data.tag === "reply stays in its field") {
                var it = reply(a, "my own words")
                compare(it.replyField.text, "my own words")
                err = cim.lastErr
                compare(fixture.storedReplies(proj, a), ["stored first"])
                compare(findChild(itemOf(a), "replyText").text.split("\n")[1], "stored first")
            } else if (data.tag === "comment") {
                var rows = cim.rowCount()
                e.select(0, 5)
                mouseClick(button("btnComment"))
                compare(cim.rowCount(), rows)
                compare(gotoSpy.count, 1, "only the highlight's")
                err = cim.lastErr
            } else if (data.tag === "picture leaves no file") {
                e.cursorPosition = 0
                verify(!conv.pictureFromFile(e, fixture.picture("big.bmp", 1200, 1200)))
                compare(fixture.files(proj + "/images"), [])
                err = baseutil.saveImageErr()
                compare(stored(1), "gamma")
            } else if (data.tag === "speaker name") {
                var sp = findChild(row(1), "speakerEdit")
                var before = sp.text
                sp.forceActiveFocus()
                sp.selectAll()
                keyClick("Q")
                keyClick(Qt.Key_Return)
                err = conversationsItemModelOf().lastErr
                compare(sp.text, before, "the stored name is shown")
                compare(fixture.storedSegments(proj)[1].spk, before)
            } else {
                var t = findChild(conv, "titleEdit")
                t.forceActiveFocus()
                t.cursorPosition = t.length
                keyClick("Q")
                t.focus = false
                err = prosmgr.cp.lastErr
                compare(t.text, "fullQ", "the typed title stays")
                compare(fixture.manifest(proj)["name"], "full")
            }
            verify(err !== "", "a reason is given")
            var b = popups("messageBox")
            compare(b.length, 1)
            verify(b[0].text.indexOf(err) >= 0, b[0].text)
            if (data.tag === "reply stays in its field") {
                waitForRendering(winroot)
                grabImage(winroot).save(fixture.shotDir + "/keepinput-full-disk-reply.png")
            }
        }

        // A reply being written outlives its row: the list drops rows scrolled out of view.
        function test_scrolledAwayReply_data() {
            return [ { tag: "quit" }, { tag: "page leave" } ]
        }

        function test_scrolledAwayReply(data) {
            openWith("draft-" + data.tag, ["alpha beta", "gamma"])
            page.mainframeItem.showRight()
            var ids = []
            // More than the panel holds with its cache of rows beyond the edges.
            for (var i = 0; i < 30; ++i)
                ids.push(cim.addHighlight(fixture.storedSegments(proj)[0].id, "item " + i))
            var bottom = ids[0]
            var last = cim.idxFromCItemId(bottom)
            compare(last, panel.list.count - 1, "the first item made is the bottom one")
            typeInto(itemOf(bottom).replyField, "my draft")
            typeInto(itemOf(ids[29]).replyField, "top draft")
            panel.list.positionViewAtBeginning()
            tryVerify(function() { return panel.list.itemAtIndex(last) === null }, 5000, "the bottom row is gone")
            compare(fixture.storedReplies(proj, bottom), [])

            compare(itemOf(bottom).replyField.text, "my draft", "shown again when its row comes back")
            if (data.tag === "quit") {
                waitForRendering(winroot)
                grabImage(winroot).save(fixture.shotDir + "/keepinput-scrolled-draft.png")
            }
            panel.list.positionViewAtBeginning()
            tryVerify(function() { return panel.list.itemAtIndex(last) === null }, 5000, "the bottom row is gone")

            if (data.tag === "quit") {
                appquit.storeEdits()
                compare(itemOf(bottom).replyField.text, "", "the sent reply left its field")
                compare(itemOf(ids[29]).replyField.text, "")
            } else {
                navUtil.nav("Projects.qml")
            }
            compare(fixture.storedReplies(proj, bottom), ["my draft"])
            compare(fixture.storedReplies(proj, ids[29]), ["top draft"])
            compare(fixture.storedReplies(proj, ids[5]), [], "an item with no draft gets no reply")
            compare(popups("messageBox").length, 0)
        }

        // What could not be stored on a full disk stays unsaved, and is stored by the next leave,
        // page leave or quit once there is room again, with no further key.
        function test_fullDiskEditStoredLater_data() {
            return [
                { tag: "bubble, left again", what: "bubble", leave: "again" },
                { tag: "bubble, page left", what: "bubble", leave: "page" },
                { tag: "bubble, quit", what: "bubble", leave: "quit" },
                { tag: "paste, page left", what: "paste", leave: "page" },
                { tag: "paste, quit", what: "paste", leave: "quit" },
                { tag: "title, Return", what: "title", leave: "again" },
                { tag: "title, page left", what: "title", leave: "page" },
                { tag: "title, quit", what: "title", leave: "quit" }
            ]
        }

        function test_fullDiskEditStoredLater(data) {
            var url = fixture.newProjectOnSmallDisk("later", 2 * 1024 * 1024)
            if (url === "")
                skip("no tmpfs can be mounted here")
            openProject(url, ["alpha beta", "gamma"])
            var e = select(1)
            verify(fixture.fillDisk(proj))
            closeBoxes()

            var t = findChild(conv, "titleEdit")
            var want = ""
            if (data.what === "title") {
                t.forceActiveFocus()
                t.cursorPosition = t.length
                keyClick("Q")
                keyClick(Qt.Key_Return)
                compare(t.text, "laterQ", "the typed title stays")
                compare(fixture.manifest(proj)["name"], "later")
            } else {
                e.cursorPosition = e.length
                if (data.what === "paste") {
                    baseutil.copyText(" pasted")
                    keySequence(StandardKey.Paste)
                    want = "gamma pasted"
                } else {
                    keyClick("Q")
                    want = "gammaQ"
                    select(0)
                }
                compare(e.getText(0, e.length), want, "the bubble keeps the text")
                compare(stored(1), "gamma")
            }
            var err = data.what === "title" ? prosmgr.cp.lastErr : conversationsItemModelOf().lastErr
            verify(err !== "", "a reason is given")
            var boxes = popups("messageBox")
            compare(boxes.length, 1, "one box says why")
            verify(boxes[0].text.indexOf(err) >= 0, boxes[0].text)
            if (data.tag === "title, Return") {
                waitForRendering(winroot)
                grabImage(winroot).save(fixture.shotDir + "/keepinput-full-disk-title.png")
            }
            closeBoxes()
            verify(fixture.freeDisk())

            if (data.leave === "again") {
                if (data.what === "title") {
                    t.forceActiveFocus()
                    keyClick(Qt.Key_Return)
                } else {
                    select(1)
                    select(0)
                }
            } else if (data.leave === "page") {
                navUtil.nav("Projects.qml")
            } else {
                appquit.storeEdits()
            }
            if (data.what === "title")
                compare(fixture.manifest(proj)["name"], "laterQ")
            else
                verify(stored(1).indexOf(want) >= 0, stored(1))
            compare(popups("messageBox").length, 0, "nothing more failed")
        }

        // A picture copied with its bubble's text reaches the project it is pasted into.
        function test_copiedPicture_data() {
            return [ { tag: "into another project", other: true }, { tag: "into the same project", other: false } ]
        }

        function test_copiedPicture(data) {
            openWith("copy-from", ["before after"])
            var source = proj
            var e = select(0)
            e.cursorPosition = 6
            verify(conv.pictureFromFile(e, fixture.picture("copied.png", 60, 40)))
            var pictures = fixture.files(source + "/images")
            compare(pictures.length, 1)
            e = select(0)
            e.selectAll()
            keySequence(StandardKey.Copy)
            if (data.other) {
                navUtil.nav("Projects.qml")
                openWith("copy-to", ["target"])
            }
            e = select(0)
            e.cursorPosition = e.length
            keySequence(StandardKey.Paste)
            select(0)
            var html = fixture.storedSegments(proj)[0].html
            var files = fixture.files(proj + "/images")
            if (data.other) {
                compare(files.length, 1, "the picture was copied into this project")
                verify(files[0] !== pictures[0])
                compare(fixture.imageSize(proj + "/images/" + files[0]), Qt.size(60, 40))
                verify(html.indexOf('src="images/' + files[0] + '"') >= 0, html)
                compare(fixture.files(source + "/images"), pictures, "the source keeps its own")
            } else {
                compare(files, pictures, "the project's own picture is not copied again")
                compare(html.split('src="images/' + pictures[0] + '"').length, 3, html)
            }
            verify(html.indexOf("file:") < 0, html)
            verify(html.indexOf("before") >= 0 && html.indexOf("after") >= 0, html)
            waitForRendering(winroot)
            if (data.other)
                grabImage(winroot).save(fixture.shotDir + "/keepinput-copied-picture.png")
        }

        function conversationsItemModelOf() {
            return findChild(page, "conversationsItemModel")
        }
    }
}
