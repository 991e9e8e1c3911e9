import QtQuick 2.9
import QtTest 1.2
import FakeBatchModel 1.0
import "qrc:/"

Item {
    id: winroot
    width: 1024
    height: 700

    Component {
        id: msgbox
        MessageBox { }
    }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    TestCase {
        name: "ExportPages"
        when: windowShown

        // Two small projects with a transcript and audio, exported again by every test.
        property var projects: []
        property string saveRoot: ""
        property var held: []

        function initTestCase() {
            var names = ["Alpha", "Beta"]
            var urls = []
            for (var i = 0; i < names.length; ++i) {
                var url = fixture.newProject(names[i])
                verify(url !== "", prosmgr.lastErr)
                verify(fixture.addSegments(url, ["<span> hello world</span>", "<span> one two three</span>"]))
                urls.push(url)
            }
            projects = urls
        }

        // The export starts from the projects page, which stays beneath the progress page.
        function init() {
            saveRoot = testutil.newFolder()
            navUtil.nav("Projects.qml")
            verify(navUtil.top().item)
        }

        function cleanup() {
            for (var i = 0; i < held.length; ++i)
                verify(release(held[i], 5000), "a held audio copy ends")
            held = []
            var box
            while ((box = openBox()) !== null)
                box.close()
            var form = openForm()
            if (form)
                form.destroy()
            while (navUtil.stack.length > 0)
                navUtil.pop()
            navUtil.currentSource = ""
            fixture.clearOpenedUrls()
            wait(0)
        }

        function openBox() {
            for (var i = 0; i < winroot.children.length; ++i) {
                var c = winroot.children[i]
                if (c.objectName === "messageBox" && c.visible)
                    return c
            }
            return null
        }

        function openForm() {
            for (var i = 0; i < winroot.children.length; ++i) {
                var c = winroot.children[i]
                if (c.objectName === "exportSetting")
                    return c
            }
            return null
        }

        function boxText(box) {
            var t = findChild(box, "msgText")
            return t.getText(0, t.length)
        }

        function press(item) {
            verify(item, "item")
            verify(item.visible, item.objectName + " shown")
            wait(30) // positioners place their items on the next frame
            mouseClick(item)
        }

        function answer(name) {
            var box = openBox()
            verify(box, "a question is open")
            press(findChild(box, name))
            wait(0)
        }

        function localOf(url) { return String(url).replace("file://", "") }

        // The settings form as the projects page opens it, its folder dialog still open.
        function newForm(urls) {
            var comp = Qt.createComponent("qrc:/ExportSetting.qml")
            compare(comp.status, Component.Ready, comp.errorString())
            var f = comp.createObject(winroot, { "projectUrls": urls || projects })
            verify(f)
            return f
        }

        function formWithFolder() {
            var f = newForm()
            f.folderChosen(testutil.urlOf(saveRoot))
            waitForRendering(f.contentArea)
            return f
        }

        // What the settings form's Save does, without the form.
        function openExportPage(settings, urls) {
            navUtil.push()
            navUtil.nav("ExportFileHandling.qml", {
                "exportType": "Text Files(*.txt)", "saveRootUrl": testutil.urlOf(saveRoot),
                "projectUrls": urls || projects, "settings": settings || {} })
            var p = navUtil.top().item
            verify(p && p.objectName === "exportFileHandling", "the export page loaded")
            return p
        }

        function countCancels(m) {
            var n = { count: 0 }
            m.canceled.connect(function() { ++n.count })
            return n
        }

        function test_folderFirst_data() {
            return [
                { tag: "dialog closed: nothing opens", how: "reject", shown: false },
                { tag: "no folder chosen: nothing opens", how: "empty", shown: false },
                { tag: "folder chosen: the form shows", how: "folder", shown: true }
            ]
        }

        function test_folderFirst(data) {
            var f = newForm()
            verify(!f.visible, "hidden while the folder is chosen")
            verify(f.folderDialog, "the folder dialog opens at once")
            compare(f.folderDialog.title, "Choose a location")
            verify(f.folderDialog.selectFolder)
            verify(!f.folderDialog.selectMultiple)
            var url = testutil.urlOf(saveRoot)
            if (data.how === "reject")
                f.folderRejected()
            else
                f.folderChosen(data.how === "folder" ? url : "")
            wait(0)
            compare(openForm() !== null, data.shown)
            compare(navUtil.stack.length, 1, "no export page")
            if (!data.shown)
                return
            verify(f.visible)
            compare(f.folderDialog, null)
            compare(f.saveUrl, url)
            compare(findChild(f, "rowSavePath").detail, url)
            var box = findChild(f, "exportTypeBox")
            compare(box.count, 4)
            compare(box.currentText, "Text Files(*.txt)")
            var texts = []
            for (var i = 0; i < box.count; ++i)
                texts.push(box.textAt(i))
            compare(texts, ["Text Files(*.txt)", "PDF Files(*.pdf)", "HTML Files(*.html)", "Doc Files(*.docx)"])
            var switches = ["withSpeakerSwitch", "withTimeSwitch", "withAudioSwitch", "withHLCMMTSwitch"]
            for (i = 0; i < switches.length; ++i)
                verify(!findChild(f, switches[i]).checked, switches[i] + " starts off")
            compare(findChild(f, "formOk").text, "Save")
        }

        function test_cancelClosesTheForm() {
            var f = formWithFolder()
            press(findChild(f, "formCancel"))
            wait(0)
            compare(openForm(), null)
            compare(navUtil.stack.length, 1)
            compare(testutil.entries(saveRoot), [], "nothing exported")
        }

        function test_saveExports_data() {
            return [
                { tag: "txt, transcripts only", index: 0, ext: "txt", speaker: false, time: false, audio: false, hl: false },
                { tag: "txt, speaker and time", index: 0, ext: "txt", speaker: true, time: true, audio: false, hl: false },
                { tag: "pdf, highlights", index: 1, ext: "pdf", speaker: false, time: false, audio: false, hl: true },
                { tag: "html, audio and speaker", index: 2, ext: "html", speaker: true, time: false, audio: true, hl: false },
                { tag: "docx, everything", index: 3, ext: "docx", speaker: true, time: true, audio: true, hl: true }
            ]
        }

        function test_saveExports(data) {
            var beneath = navUtil.top().item
            var f = formWithFolder()
            var typeBox = findChild(f, "exportTypeBox")
            typeBox.currentIndex = data.index
            var typeText = typeBox.currentText
            var flips = { "withSpeakerSwitch": data.speaker, "withTimeSwitch": data.time,
                          "withAudioSwitch": data.audio, "withHLCMMTSwitch": data.hl }
            for (var name in flips)
                if (flips[name])
                    press(findChild(f, name))
            press(findChild(f, "formOk"))
            wait(0)
            compare(openForm(), null, "the form is gone")
            compare(navUtil.stack.length, 2, "the projects page is kept beneath")
            var p = navUtil.top().item
            compare(p.objectName, "exportFileHandling")
            var m = p.model
            compare(m.exportType, typeText)
            compare(m.saveRootUrl, testutil.urlOf(saveRoot))
            compare(m.projectUrls, projects)
            compare(m.withSpeaker, data.speaker)
            compare(m.withTime, data.time)
            compare(m.withAudio, data.audio)
            compare(m.withHLCMMT, data.hl)

            tryCompare(m, "totalFinished", true, 30000)
            compare(findChild(p, "batchTitle").text, "Exported Completed!")
            compare(findChild(p, "batchCounter").text, "Total: 2 / 2")
            var dir = localOf(m.exportDirUrl)
            compare(testutil.entries(saveRoot), [dir.substring(dir.lastIndexOf("/") + 1)])
            compare(testutil.entries(dir), ["Alpha", "Beta"])
            var files = ["Alpha." + data.ext]
            if (data.audio)
                files.push("audio.wav")
            if (data.hl)
                files.push("Highlights_and_Comments." + data.ext)
            files.sort()
            compare(testutil.entries(dir + "/Alpha"), files)
            if (data.ext === "txt") {
                // The options reached the writer, not only the model.
                var text = testutil.readText(dir + "/Alpha/Alpha.txt")
                verify(text.indexOf("hello world") >= 0, text)
                compare(text.indexOf("00:00:00,000") >= 0, data.time, text)
                compare(/Speaker \d+:/.test(text), data.speaker, text)
            }

            var dirUrl = m.exportDirUrl
            press(findChild(p, "batchOk"))
            wait(0)
            compare(fixture.openedUrls.length, 1)
            compare(fixture.openedUrls[0], dirUrl, "OK shows the export folder")
            compare(navUtil.stack.length, 1)
            verify(navUtil.top().item === beneath, "back on the page the export started from")
            verify(navUtil.top().visible)
        }

        function test_saveActsOnce() {
            var f = formWithFolder()
            f.okPressed()
            f.okPressed()
            compare(navUtil.stack.length, 2, "one export page")
        }

        function test_titleWhileRunning() {
            var p = openExportPage()
            // Nothing has been delivered from the workers yet.
            compare(findChild(p, "batchTitle").text, "Exporting...")
            verify(findChild(p, "batchCancel").visible)
            tryCompare(p.model, "totalFinished", true, 30000)
        }

        function test_leavingWhileRunningAsks_data() {
            return [
                { tag: "no: the export goes on", yes: false },
                { tag: "yes: cancelled, folder removed, navigation done", yes: true }
            ]
        }

        function test_leavingWhileRunningAsks(data) {
            var p = openExportPage()
            var cancels = countCancels(p.model)
            var dir = localOf(p.model.exportDirUrl)
            verify(testutil.exists(dir))
            // Still running: the workers' results arrive queued, after this function returns.
            verify(!p.model.totalFinished)
            navUtil.nav("Home.qml")
            compare(boxText(openBox()), "Are you sure you want to cancel?")
            answer(data.yes ? "msgYes" : "msgNo")
            compare(openBox(), null, "asked once")
            compare(cancels.count, data.yes ? 1 : 0)
            if (data.yes) {
                verify(!testutil.exists(dir), "the export folder is removed")
                compare(navUtil.stack.length, 1)
                compare(navUtil.currentSource, "Home.qml")
                compare(navUtil.top().item.objectName, "homePage")
                return
            }
            compare(navUtil.stack.length, 2)
            verify(navUtil.top().item === p)
            compare(navUtil.currentSource, "ExportFileHandling.qml")
            tryCompare(p.model, "totalFinished", true, 30000)
            verify(testutil.exists(dir + "/Alpha/Alpha.txt"))
        }

        function test_finishedExportLetsTheNavigationThrough() {
            var p = openExportPage()
            var dir = localOf(p.model.exportDirUrl)
            tryCompare(p.model, "totalFinished", true, 30000)
            navUtil.nav("Home.qml")
            compare(openBox(), null)
            compare(navUtil.stack.length, 1)
            compare(navUtil.currentSource, "Home.qml")
            verify(testutil.exists(dir + "/Beta/Beta.txt"), "a finished export is kept")
        }

        function test_pageBeneathAsksInTurn() {
            navUtil.nav("ConvertFilesHandling.qml", { "convertFiles": ["file:///m/a.mp3"], "rootUrl": "file:///tmp" })
            var convertPage = navUtil.top().item
            var p = openExportPage()
            var dir = localOf(p.model.exportDirUrl)
            navUtil.nav("Home.qml")
            compare(boxText(openBox()), "Are you sure you want to cancel?")
            answer("msgYes")
            verify(!testutil.exists(dir))
            compare(boxText(openBox()), "A file is converting. Do you want to stop?")
            answer("msgNo")
            compare(navUtil.stack.length, 1)
            verify(navUtil.top().item === convertPage, "the page beneath stays, shown again")
            verify(navUtil.top().visible)
        }

        function test_confirmedCancelRemovesTheExport() {
            var beneath = navUtil.top().item
            var p = openExportPage()
            var cancels = countCancels(p.model)
            var dir = localOf(p.model.exportDirUrl)
            // The Cancel button's action, before any result can end the batch and hide the button.
            p.confirmCancel()
            compare(boxText(openBox()), "Are you sure you want to cancel?")
            answer("msgYes")
            compare(openBox(), null, "no second question")
            compare(cancels.count, 1)
            verify(!testutil.exists(dir))
            compare(navUtil.stack.length, 1)
            verify(navUtil.top().item === beneath)
        }

        // Screenshots to look at: the form, then a batch with one project done and one still
        // copying its audio.
        function test_screenshots() {
            var f = formWithFolder()
            findChild(f, "exportTypeBox").currentIndex = 2
            press(findChild(f, "withSpeakerSwitch"))
            waitForRendering(f.contentArea)
            grabInto(winroot, "export-settings.png")
            f.destroy()
            wait(0)

            var slow = fixture.newProject("Gamma")
            verify(fixture.addSegments(slow, ["<span> seven eight</span>"]))
            verify(testutil.holdAudio(slow))
            held = [slow]
            var p = openExportPage({ "withAudio": true }, [projects[0], slow, "file:///nowhere/x"])
            tryVerify(function() { return p.model.finished === 2 }, 30000, "two rows ended")
            waitForRendering(p)
            grabInto(winroot, "export-running.png")
            // The held row's writer may still be at work; its copy opens the pipe only after it.
            verify(release(slow, 30000), "the held audio copy ends")
            held = []
            tryCompare(p.model, "totalFinished", true, 30000)
            waitForRendering(p)
            grabInto(winroot, "export-finished.png")
        }

        // Ends a held audio copy once it waits on its pipe. Not tryVerify: that calls its
        // function again after it returned true, and a second release finds nothing waiting.
        function release(url, ms) {
            for (var waited = 0; ; waited += 50) {
                if (testutil.releaseAudio(url))
                    return true
                if (waited >= ms)
                    return false
                wait(50)
            }
        }

        function grabInto(item, name) {
            var done = { ok: false }
            item.grabToImage(function(r) { done.ok = r.saveToFile(fixture.shotDir + "/" + name) })
            tryVerify(function() { return done.ok }, 5000, name + " saved")
        }
    }
}
