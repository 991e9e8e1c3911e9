import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

// The transcript on real projects: bubbles, editing, highlights, comments, pictures, links,
// deleting, and playback through the keys and the play bar.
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

    SignalSpy { id: gotoSpy; signalName: "gotoCItem" }

    TestCase {
        id: tc
        name: "Conversations"
        when: windowShown

        property var page: null
        property var conv: null
        property var list: null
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
            var t = popups("toast")
            for (var j = 0; j < t.length; ++j)
                t[j].destroy()
            wait(0)
        }

        // Opens a new project holding `htmls` as segments.
        function openWith(name, htmls, props) {
            proj = fixture.newProject(name)
            if (htmls.length > 0)
                verify(fixture.addSegments(proj, htmls))
            var p = props || {}
            p["projectUrl"] = proj
            navUtil.nav("MainContentFrame.qml", p)
            page = navUtil.top().item
            tryVerify(function() { return page.mainframeItem !== null }, 20000)
            conv = findChild(page.mainframeItem, "conversations")
            list = findChild(conv, "conversationList")
            gotoSpy.target = page.mainframeItem
            gotoSpy.clear()
            waitForRendering(conv)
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

        // The button row is laid out at the next polish; on a loaded machine that can come after
        // the click, which then lands on the neighbour where this button was.
        function answer(box, name) {
            waitForRendering(box)
            var btn = findChild(box, name)
            btn.parent.forceLayout()
            mouseClick(btn, 5, 5)
        }

        function cleanup() {
            if (prosmgr.cp) {
                prosmgr.cp.playStop()
                prosmgr.cp.stop()
            }
            closeBoxes()
            navUtil.nav("Projects.qml")
            closeBoxes()
        }

        function test_convertedFileShowsBubbles() {
            var wav = fixture.speak("bubbles.wav", "one two three. four five six")
            openWith("bubbles", [], { "mode": ProjectMainController.Convert, "convertFileUrl": wav })
            var cp = prosmgr.cp
            tryVerify(function() { return cp.isRunning === 1 }, 20000, "conversion runs")
            tryVerify(function() { return cp.isRunning === 0 && cp.isStarting === 0 }, 60000, "conversion ends")
            compare(fixture.manifest(proj)["convert_status"], 1)
            var segs = fixture.storedSegments(proj)
            verify(segs.length >= 1)
            compare(list.count, segs.length + 1, "one row per segment and the partial row")
            var words = ""
            for (var i = 0; i < segs.length; ++i) {
                var r = row(i)
                verify(r.visible)
                var badge = findChild(r, "timeBadge")
                verify(/^\d\d:\d\d:\d\d,\d\d\d$/.test(badge.text), badge.text)
                verify(findChild(r, "speakerEdit").visible, "speakers shown")
                verify(/^Speaker \d+$/.test(findChild(r, "speakerEdit").text), findChild(r, "speakerEdit").text)
                words += " " + r.editor.getText(0, r.editor.length)
            }
            verify(/one/.test(words) && /six/.test(words), words)
            var partial = row(segs.length)
            verify(!partial.visible, "partial row hidden when idle")
            waitForRendering(conv)
            grabImage(conv).save(fixture.shotDir + "/page-conversation-bubbles.png")
        }

        function test_cutOffConversionResumesAndKeepsItsSegments() {
            var wav = fixture.speak("resume.wav", "seven eight nine")
            proj = fixture.newProject("resume")
            verify(fixture.addSegments(proj, ["before the cut"]))
            verify(fixture.setManifest(proj, { "convert": wav, "convert_status": 0, "convert_cur": 0 }))
            navUtil.nav("MainContentFrame.qml", { "projectUrl": proj })
            page = navUtil.top().item
            tryVerify(function() { return page.mainframeItem !== null }, 20000)
            var cp = prosmgr.cp
            tryVerify(function() { return cp.isRunning === 1 }, 20000)
            tryVerify(function() { return cp.isRunning === 0 }, 60000)
            var segs = fixture.storedSegments(proj)
            verify(segs.length >= 2, "old and new segments")
            compare(segs[0].html, "before the cut")
            list = findChild(findChild(page.mainframeItem, "conversations"), "conversationList")
            compare(list.count, segs.length + 1)
            // Opened again, the finished conversion shows all its segments and starts nothing.
            navUtil.nav("MainContentFrame.qml", { "projectUrl": proj })
            page = navUtil.top().item
            tryVerify(function() { return page.mainframeItem !== null }, 20000)
            list = findChild(findChild(page.mainframeItem, "conversations"), "conversationList")
            compare(list.count, segs.length + 1)
            compare(list.currentIndex, segs.length - 1, "the last segment is selected")
            compare(prosmgr.cp.isStarting, 0)
            compare(prosmgr.cp.mode, ProjectMainController.None)
        }

        function test_editingStoresTheNormalisedBody() {
            openWith("edit", ["hello world", "second"])
            var e = select(0)
            e.cursorPosition = e.length
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            var fmt = e.getFormattedText(0, e.length)
            select(1) // the first editor loses the focus: editing finished
            compare(stored(0), fixture.htmlBody(fmt))
            verify(stored(0).indexOf("hello world ab") >= 0, stored(0))
            compare(stored(1), "second", "the other row is untouched")
        }

        function test_renamingTheSpeaker() {
            openWith("rename", ["a", "b"])
            var r = row(0)
            var sp = findChild(r, "speakerEdit")
            sp.forceActiveFocus()
            sp.selectAll()
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Return)
            verify(r.editor.activeFocus, "Return moves to the message")
            compare(fixture.storedSegments(proj)[1].spk, "z")
            compare(findChild(row(1), "speakerEdit").text, "z", "every row of that speaker")
        }

        function test_speakerNameIsOneLineAndNeverBlank_data() {
            return [
                { tag: "Return ends the editing", typed: "Ann", key: Qt.Key_Return, name: "Ann" },
                { tag: "keypad Enter ends the editing", typed: "Ann", key: Qt.Key_Enter, name: "Ann" },
                { tag: "pasted lines become one", pasted: "Ann\nLee\r\nMay", key: Qt.Key_Return, name: "Ann Lee May" },
                { tag: "an emptied name is refused", typed: "", key: Qt.Key_Return },
                { tag: "an all-blank name is refused", typed: "   ", key: Qt.Key_Return },
                { tag: "pasted blank lines are refused", pasted: "\n \n", key: Qt.Key_Return },
                { tag: "a blank name left by the focus", typed: " ", key: Qt.Key_Tab },
            ]
        }

        function test_speakerNameIsOneLineAndNeverBlank(data) {
            openWith("speaker", ["a", "b"])
            var before = fixture.storedSegments(proj)[0].spk
            var name = data.name !== undefined ? data.name : before
            var r = row(0)
            var sp = findChild(r, "speakerEdit")
            sp.forceActiveFocus()
            sp.selectAll()
            keyClick(Qt.Key_Delete)
            if (data.pasted !== undefined) {
                baseutil.copyText(data.pasted)
                keySequence(StandardKey.Paste)
            } else {
                for (var i = 0; i < data.typed.length; ++i)
                    keyClick(data.typed.charAt(i))
            }
            if (data.key === Qt.Key_Tab)
                sp.focus = false
            else
                keyClick(data.key)
            verify(!sp.activeFocus, "the editing ended")
            if (data.key !== Qt.Key_Tab)
                verify(r.editor.activeFocus, "the message takes the focus")
            compare(fixture.storedSegments(proj)[0].spk, name)
            compare(sp.text, name, "the bubble shows the stored name")
            compare(sp.lineCount, 1)
            compare(findChild(row(1), "speakerEdit").text, name, "every row of that speaker")
            compare(popups("messageBox").length, 0)
            if (data.pasted === "Ann\nLee\r\nMay") {
                waitForRendering(winroot)
                grabImage(winroot).save(fixture.shotDir + "/conversations-speaker-one-line.png")
            }
        }

        function test_highlight_data() {
            return [
                { tag: "plain selection", html: "alpha beta gamma", from: 6, to: 10, made: true, inner: "beta" },
                { tag: "markup characters stay text", html: "x &lt; y &amp; z", from: 2, to: 7, made: true,
                  inner: "&lt; y &amp;" },
                { tag: "surrounding blanks stay outside", html: "alpha beta gamma", from: 5, to: 11, made: true,
                  inner: "beta", text: "alpha beta gamma" },
                { tag: "blanks only", html: "alpha beta", from: 5, to: 6, made: false },
                { tag: "over a highlight", made: false, toast: "already highlighted",
                  html: "a <a href=\"#hl77\" style=\"background-color:#A7E4FB;color:#333333;\">b</a> c", from: 0, to: 3 },
                { tag: "over a picture", made: false, toast: "picture", picture: true, html: "left right", from: 0, to: 0 }
            ]
        }

        function test_highlight(data) {
            openWith("hl-" + data.tag, [data.html])
            var e = select(0)
            if (data.picture) {
                e.cursorPosition = 4
                verify(conv.pictureFromFile(e, fixture.picture("hl.png", 40, 40)))
                e = select(0)
                e.select(0, e.length)
            } else {
                e.select(data.from, data.to)
            }
            var before = stored(0)
            var cim = findChild(page, "commentItemModel")
            mouseClick(button("btnHighlight"))
            if (!data.made) {
                compare(cim.rowCount(), 0)
                compare(stored(0), before)
                compare(gotoSpy.count, 0)
                if (data.toast) {
                    var t = popups("toast")
                    compare(t.length, 1)
                    verify(t[0].label.text.indexOf(data.toast) >= 0, t[0].label.text)
                }
                return
            }
            compare(cim.rowCount(), 1)
            compare(gotoSpy.count, 1)
            var id = gotoSpy.signalArguments[0][0]
            verify(id > 0)
            compare(cim.idxFromCItemId(id), 0)
            var m = new RegExp("<a href=\"#hl" + id + "\"[^>]*>(.*?)</a>").exec(stored(0))
            verify(m !== null, stored(0))
            compare(m[1].replace(/<[^>]*>/g, "").trim(), data.inner)
            verify(/background-color:#a7e4fb/i.test(m[1]), m[1])
            if (data.text)
                compare(row(0).editor.getText(0, row(0).editor.length), data.text)
            var item = cim.data(cim.index(0, 0), 258)
            compare(item["type"], 1)
            compare(item["text"], data.own || data.inner.replace("&lt;", "<").replace("&amp;", "&"))
        }

        function test_picture_data() {
            return [
                { tag: "wide", w: 400, h: 100, sw: "200", sh: "50" },
                { tag: "tall", w: 100, h: 400, sw: "50", sh: "200" },
                { tag: "small square", w: 150, h: 150, sw: "150", sh: "150" },
                { tag: "unrounded quotient", w: 300, h: 200, sw: "200", sh: "133.33333333333334" },
                { tag: "not a picture", w: 0, h: 0 }
            ]
        }

        function test_picture(data) {
            openWith("pic-" + data.tag, ["text"])
            var e = select(0)
            e.cursorPosition = e.length
            var src = data.w > 0 ? fixture.picture("p" + data.w + "x" + data.h + ".png", data.w, data.h)
                                 : fixture.textFile("fake.png", "no picture")
            var ok = conv.pictureFromFile(e, src)
            if (data.w === 0) {
                verify(!ok)
                compare(stored(0), "text")
                return
            }
            verify(ok)
            // Inserted as written; the stored text is the editor's document again.
            var frag = conv.pictureHtml("images/x.png", data.w, data.h)
            compare(frag, "<a href=\"images/x.png\"><img src=\"images/x.png\" width=\"%1\" height=\"%2\"/></a>"
                    .arg(data.sw).arg(data.sh))
            var html = stored(0)
            var img = /<img [^>]*>/.exec(html)[0]
            var src = /src="(images\/[0-9a-f]{32}\.png)"/.exec(img)[1]
            fuzzyCompare(parseFloat(/width="([^"]*)"/.exec(img)[1]), parseFloat(data.sw), 0.001)
            fuzzyCompare(parseFloat(/height="([^"]*)"/.exec(img)[1]), parseFloat(data.sh), 0.001)
            verify(html.indexOf("<a href=\"" + src + "\">") >= 0, "the picture is its own link")
            verify(fixture.fileUrl("").length > 0)
            var shown = row(0).editor
            verify(shown.width >= 220, "a bubble with a picture is at least 220 wide")
        }

        function test_links() {
            openWith("links", ["text"])
            var e = select(0)
            e.cursorPosition = 0
            verify(conv.pictureFromFile(e, fixture.picture("link.png", 10, 10)))
            var rel = /src="(images\/[^"]+)"/.exec(stored(0))[1]
            e = select(0)
            fixture.clearOpenedUrls()
            e.linkActivated("../manifest")
            e.linkActivated("images/../data")
            e.linkActivated("httpx://example.org/")
            e.linkActivated("#other")
            compare(fixture.openedUrls.length, 0, fixture.openedUrls.join(" "))
            compare(gotoSpy.count, 0)
            e.linkActivated(rel)
            e.linkActivated("https://example.org/page")
            compare(fixture.openedUrls.length, 2)
            verify(/\/images\/[0-9a-f]{32}\.png$/.test(fixture.openedUrls[0]), fixture.openedUrls[0])
            compare(fixture.openedUrls[1], "https://example.org/page")
            e.linkActivated("#hl12")
            compare(gotoSpy.count, 1)
            compare(gotoSpy.signalArguments[0][0], 12)
        }

        function test_commentBoldCopy() {
            openWith("cbc", ["one two three"])
            var e = select(0)
            e.select(4, 7)
            mouseClick(button("btnComment"))
            var cim = findChild(page, "commentItemModel")
            compare(cim.rowCount(), 1)
            compare(cim.data(cim.index(0, 0), 258)["text"], "two")
            compare(cim.data(cim.index(0, 0), 258)["type"], 2)
            compare(stored(0), "one two three", "a comment leaves the text alone")
            e = select(0)
            e.select(0, 3)
            mouseClick(button("btnBold"))
            verify(/font-weight:\s*(600|700|bold)[^>]*>\s*one/.test(stored(0)), stored(0))
            e = select(0)
            e.select(0, 0)
            mouseClick(button("btnCopy"))
            compare(popups("toast")[0].label.text, "Successfully copied!")
        }

        function test_delete_data() {
            return [
                { tag: "middle row: the next takes its place", n: 3, del: 1, next: 1, left: ["s0", "s2"] },
                { tag: "last row: the new last is selected", n: 3, del: 2, next: 1, left: ["s0", "s1"] },
                { tag: "only row: no selection", n: 1, del: 0, next: -1, left: [] }
            ]
        }

        function test_delete(data) {
            var htmls = []
            for (var i = 0; i < data.n; ++i)
                htmls.push("s" + i)
            openWith("del-" + data.del + "-" + data.n, htmls)
            select(data.del)
            conversationsPlay(data.del)
            mouseClick(button("btnDelete"))
            var b = popups("messageBox")
            compare(b.length, 1)
            verify(b[0].text.indexOf("Are you sure you want to delete the paragraph?") >= 0)
            answer(b[0], "msgYes")
            compare(prosmgr.cp.playIdx, -1, "deleting the playing segment stops playback")
            var segs = fixture.storedSegments(proj)
            compare(segs.map(function(s) { return s.html }), data.left)
            compare(list.currentIndex, data.next)
            if (data.next >= 0)
                tryVerify(function() { return list.currentEditor === row(data.next).editor && list.currentEditor.activeFocus })
        }

        function conversationsPlay(i) {
            var cp = prosmgr.cp
            cp.speed = 0.5
            row(i).playOrPause()
            compare(cp.playIdx, i)
        }

        function test_keysAndPlayBar() {
            openWith("keys", ["k0", "k1", "k2"])
            var cp = prosmgr.cp
            cp.speed = 0.5
            select(0)
            keyClick(Qt.Key_F1)
            compare(cp.playIdx, -1, "F1 on the first segment does nothing")
            keyClick(Qt.Key_F2)
            compare(cp.playIdx, 0)
            tryVerify(function() { return findChild(row(0), "playBar") !== null })
            var bar = findChild(row(0), "playBar")
            verify(findChild(bar, "btnPause").visible !== findChild(bar, "btnResume").visible)
            keyClick(Qt.Key_F2)
            verify(cp.playPaused)
            verify(findChild(bar, "btnResume").visible && !findChild(bar, "btnPause").visible)
            keyClick(Qt.Key_F4)
            compare(cp.playIdx, 1)
            compare(list.currentIndex, 1)
            tryVerify(function() { return list.currentEditor === row(1).editor })
            keyClick(Qt.Key_F4)
            compare(cp.playIdx, 2)
            tryVerify(function() { return list.currentEditor === row(2).editor })
            keyClick(Qt.Key_F4)
            compare(cp.playIdx, 2, "F4 on the last segment does nothing")
            compare(list.currentIndex, 2)

            bar = findChild(row(2), "playBar")
            compare(findChild(bar, "btnSpeed").text, "0.5x")
            mouseClick(findChild(bar, "btnSpeed"))
            var speed15 = null
            tryVerify(function() { return bar.speedList !== null && bar.speedList.opened })
            speed15 = findChild(bar.speedList.contentItem, "speed_1.5")
            waitForRendering(bar.speedList.contentItem)
            mouseClick(speed15)
            compare(cp.speed, 1.5)
            compare(findChild(bar, "btnSpeed").text, "1.5x")
            mouseClick(findChild(bar, "btnBackward"))
            compare(cp.playIdx, 1)
            bar = findChild(row(1), "playBar")
            verify(bar !== null, "the bar follows the row")
            compare(findChild(bar, "btnSpeed").text, "1.5x", "the speed stays with the controller")
            mouseClick(findChild(bar, "btnStop"))
            compare(cp.playIdx, -1)
            tryVerify(function() { return findChild(row(1), "playBar") === null })

            // Tab walks the segments and wraps past the last one.
            select(2)
            keyClick(Qt.Key_Tab)
            compare(list.currentIndex, 0)

            // Nothing plays while the project records.
            cp.startRecord()
            verify(cp.isStarting || cp.isRunning)
            select(0)
            keyClick(Qt.Key_F2)
            compare(cp.playIdx, -1)
            mouseClick(findChild(row(0), "voiceButton"))
            compare(cp.playIdx, -1)
            cp.stop()
            mouseClick(findChild(row(1), "voiceButton"))
            compare(cp.playIdx, 1, "the voice button plays its row")
            compare(list.currentIndex, 1)
        }

        // The export flow stacks its page above the project page and comes back to it.
        function test_exportFromTheProjectPage() {
            openWith("exported", ["<span> hello world</span>"])
            mouseClick(button("exportButton"))
            var forms = popups("exportSetting")
            compare(forms.length, 1)
            var f = forms[0]
            verify(!f.visible, "the folder is asked first")
            compare(f.projectUrls.length, 1)
            compare(String(f.projectUrls[0]), proj)
            f.folderChosen(fixture.fileUrl("exports"))
            waitForRendering(f.contentArea)
            mouseClick(findChild(f, "formOk"))
            wait(0)
            compare(navUtil.stack.length, 2)
            var ex = navUtil.top().item
            compare(ex.objectName, "exportFileHandling")
            tryCompare(ex.model, "totalFinished", true, 30000)
            var exRow = findChild(ex, "batchRow0")
            compare(exRow.status, 1, findChild(exRow, "rowErr").text)
            var dirUrl = ex.model.exportDirUrl
            mouseClick(findChild(ex, "batchOk"))
            wait(0)
            compare(navUtil.stack.length, 1)
            verify(navUtil.top().item === page, "the project page stayed open beneath")
            verify(fixture.openedUrls.indexOf(dirUrl) >= 0, "OK shows the export folder")
        }

        function test_titleEditsTheProjectName() {
            openWith("title", [])
            var t = findChild(conv, "titleEdit")
            compare(t.text, "title")
            compare(findChild(conv, "createdText").text,
                    Qt.formatDateTime(new Date(fixture.manifest(proj)["created"] * 1000), "yyyy-MM-dd hh:mm:ss"))
            t.forceActiveFocus()
            t.cursorPosition = t.length
            keyClick(Qt.Key_X)
            t.focus = false
            compare(fixture.manifest(proj)["name"], "titlex")
        }

        function test_titleIsOneLineAndNeverBlank_data() {
            return [
                { tag: "Return ends the editing", typed: "renamed", key: Qt.Key_Return, name: "renamed" },
                { tag: "keypad Enter ends the editing", typed: "renamed", key: Qt.Key_Enter, name: "renamed" },
                { tag: "an emptied title is refused", typed: "", key: Qt.Key_Return, name: "title" },
                { tag: "an all-blank title is refused", typed: "   ", key: Qt.Key_Return, name: "title" },
                { tag: "a blank title left by the focus", typed: " ", key: Qt.Key_Tab, name: "title" },
            ]
        }

        function test_titleIsOneLineAndNeverBlank(data) {
            openWith("title", [])
            var t = findChild(conv, "titleEdit")
            t.forceActiveFocus()
            t.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed.charAt(i))
            if (data.key === Qt.Key_Tab)
                t.focus = false
            else
                keyClick(data.key)
            verify(!t.activeFocus, "the editing ended")
            compare(fixture.manifest(proj)["name"], data.name)
            compare(prosmgr.cp.projectName, data.name)
            compare(t.text, data.name, "the editor shows the stored name")
        }

        function test_leavingThePageStoresTheOpenEdit() {
            openWith("leave", ["hello"])
            var e = select(0)
            e.cursorPosition = e.length
            keyClick(Qt.Key_X)
            navUtil.nav("Projects.qml")
            verify(stored(0).indexOf("hellox") >= 0, stored(0))
        }

        // The program's quit road stores whatever editor holds an unfinished edit.
        function test_quitStoresTheOpenEdit_data() {
            return [ { tag: "bubble" }, { tag: "title" }, { tag: "speaker name" }, { tag: "reply" } ]
        }

        function test_quitStoresTheOpenEdit(data) {
            openWith("quit", ["hello"])
            var e = select(0)
            var field = null
            if (data.tag === "bubble") {
                e.cursorPosition = e.length
                keyClick(Qt.Key_X)
            } else if (data.tag === "title") {
                e = findChild(conv, "titleEdit")
                e.forceActiveFocus()
                e.cursorPosition = e.length
                keyClick(Qt.Key_X)
            } else if (data.tag === "speaker name") {
                e = findChild(row(0), "speakerEdit")
                e.forceActiveFocus()
                e.selectAll()
                keyClick(Qt.Key_Z)
            } else {
                e.row.comment()
                tryVerify(function() {
                    field = findChild(page.mainframeItem, "replyField")
                    return field !== null && field.activeFocus
                }, 3000, "the new comment's reply field takes the focus")
                keyClick(Qt.Key_W)
                keyClick(Qt.Key_O)
            }
            verify(e.activeFocus || (field && field.activeFocus))

            appquit.storeEdits()

            if (data.tag === "bubble")
                verify(stored(0).indexOf("hellox") >= 0, stored(0))
            else if (data.tag === "title")
                compare(fixture.manifest(proj)["name"], "quitx")
            else if (data.tag === "speaker name")
                compare(fixture.storedSegments(proj)[0].spk, "z")
            else {
                compare(field.text, "", "the reply left its field")
                tryVerify(function() {
                    var r = findChild(page.mainframeItem, "replyText")
                    return r !== null && r.text.indexOf("wo") >= 0
                }, 3000, "the reply is stored under its comment")
            }
            if (!field)
                verify(e.activeFocus, "the editor has the focus back")
        }
    }
}
