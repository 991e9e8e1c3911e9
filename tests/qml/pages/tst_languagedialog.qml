import QtQuick 2.9
import QtTest 1.2
import FakeInstallMgr 1.0
import "qrc:/"

Item {
    id: winroot
    width: 800
    height: 600

    Component {
        id: msgbox
        MessageBox { }
    }

    Component {
        id: popupComp
        LanguageModelSettingPopup {
            x: 50
            y: 50
            width: 480
            height: 320
        }
    }

    Component {
        id: fakeMgrComp
        FakeInstallMgr { }
    }

    TestCase {
        name: "LanguageModelSettingPopup"
        when: windowShown

        property var popup: null

        function init() {
            baseutil.memory = 16e9
            popup = popupComp.createObject(winroot, { "curlang": "en-s", "installMgr": fakeMgrComp.createObject(winroot) })
            popup.open()
            waitForRendering(winroot)
        }

        function cleanup() {
            var box
            while ((box = openBox()) !== null)
                box.close()
            popup.close()
            popup.installMgr.destroy()
            popup.destroy()
            popup = null
            wait(0)
        }

        function boxText(box) {
            var t = findChild(box, "msgText")
            return t.getText(0, t.length)
        }

        function openBox() {
            for (var i = 0; i < winroot.children.length; ++i) {
                var c = winroot.children[i]
                if (c.objectName === "messageBox" && c.visible)
                    return c
            }
            return null
        }

        function list() { return findChild(popup.contentItem, "langList") }

        // Shows only the row of that language; the cells are made afresh.
        function showOnly(english) {
            popup.model1.search(english)
            wait(0)
            compare(list().count, 1, english)
        }

        function cell(k) {
            var c = findChild(list(), "langCell_" + k)
            verify(c, k)
            return c
        }

        function test_viewPerState_data() {
            return [
                { tag: "not installed, not running", lang: "Spanish", k: "es-s", installed: false, running: false, view: "install" },
                { tag: "not installed, running", lang: "French", k: "fr-s", installed: false, running: true, view: "progress" },
                { tag: "installed, not running", lang: "German", k: "de-s", installed: true, running: false, view: "choose" },
                { tag: "installed, running", lang: "Italian", k: "it-s", installed: true, running: true, view: "progress" }
            ]
        }

        function test_viewPerState(data) {
            if (data.installed)
                testutil.markInstalled(data.k)
            popup.installMgr.setRunning(data.k, data.running)
            showOnly(data.lang)
            var c = cell(data.k)
            compare(c.view, data.view)
            compare(findChild(c, "installBtn") !== null, data.view === "install")
            compare(findChild(c, "installProgress") !== null, data.view === "progress")
            compare(findChild(c, "chooseBox") !== null, data.view === "choose")
        }

        function test_emptyCells_data() {
            return [
                { tag: "Greek has no standard model", lang: "Greek", empty: "gr-s", full: "gr-h" },
                { tag: "Filipino has no standard model", lang: "Filipino", empty: "ph-s", full: "ph-h" },
                { tag: "Turkish has no higher model", lang: "Turkish", empty: "tr-h", full: "tr-s" },
                { tag: "Polish has no higher model", lang: "Polish", empty: "pl-h", full: "pl-s" }
            ]
        }

        function test_emptyCells(data) {
            showOnly(data.lang)
            compare(cell(data.empty).visible, false)
            compare(cell(data.empty).view, "")
            compare(cell(data.full).visible, true)
        }

        function test_memoryCheck_data() {
            return [
                { tag: "one byte short", memory: 7999999999, k: "pt-h", allowed: false },
                { tag: "exactly 8 GB", memory: 8000000000, k: "pt-h", allowed: true },
                { tag: "standard models need nothing", memory: 1000, k: "pt-s", allowed: true }
            ]
        }

        function test_memoryCheck(data) {
            baseutil.memory = data.memory
            showOnly("Portuguese")
            var c = cell(data.k)
            var dlg = c.startInstall()
            compare(dlg !== null, data.allowed)
            if (dlg) {
                dlg.close()
                dlg.destroy()
            }
            var box = openBox()
            compare(box !== null, !data.allowed)
            if (box) {
                compare(boxText(box), "Sorry, 8GB RAM is required to set higher accuracy language model.")
                verify(box.z >= 9999999999)
            }
            compare(popup.installMgr.calls, [])
        }

        function test_memoryCheckGuardsTheChoice() {
            testutil.markInstalled("nl-h")
            baseutil.memory = 7999999999
            showOnly("Dutch")
            var box = findChild(cell("nl-h"), "chooseBox")
            wait(30)
            mouseClick(box)
            compare(box.checked, false)
            compare(popup.curlang, "en-s")
            verify(openBox() !== null)
        }

        function test_chooseAndKeep() {
            testutil.markInstalled("uk-s")
            showOnly("Ukrainian")
            var box = findChild(cell("uk-s"), "chooseBox")
            compare(box.checked, false)
            wait(30)
            mouseClick(box)
            compare(popup.curlang, "uk-s")
            compare(box.checked, true)
            wait(30)
            mouseClick(box)
            compare(box.checked, true, "a model cannot be unchosen")
            compare(popup.curlang, "uk-s")
            verify(popup.visible)
        }

        function test_progressOnlyOnItsOwnCell() {
            showOnly("Arabic")
            cell("ar-s").installTo("file:///tmp/models")
            cell("ar-h").installTo("file:///tmp/models")
            compare(popup.installMgr.calls, ["ar-s file:///tmp/models", "ar-h file:///tmp/models"])
            popup.installMgr.report("ar-s", 40, "1 MB/s - 4 MB of 10 MB")
            popup.installMgr.report("xx-s", 90, "other")
            compare(findChild(cell("ar-s"), "installProgress").value, 40)
            compare(findChild(cell("ar-s"), "installStatus").text, "1 MB/s - 4 MB of 10 MB")
            compare(findChild(cell("ar-h"), "installProgress").value, 0)
            compare(findChild(cell("ar-h"), "installStatus").text, "")
        }

        function test_installEnds_data() {
            return [
                { tag: "success: the choice", lang: "Farsi", k: "fa-s", suc: true, view: "choose" },
                { tag: "failure: Install and the error", lang: "Hindi", k: "hi-s", suc: false, view: "install" }
            ]
        }

        function test_installEnds(data) {
            showOnly(data.lang)
            var c = cell(data.k)
            c.installTo("file:///tmp/models")
            compare(c.view, "progress")
            if (data.suc)
                testutil.markInstalled(data.k)
            popup.installMgr.end(data.k, data.suc, "Invalid language library (possibly corrupt or incomplete)")
            compare(c.view, data.view)
            if (!data.suc) {
                var e = findChild(c, "installErr")
                verify(e.visible)
                compare(e.text, "Error: Invalid language library (possibly corrupt or incomplete)")
                verify(Qt.colorEqual(e.color, "red"))
                var dlg = c.startInstall()
                verify(dlg)
                dlg.close()
                dlg.destroy()
                verify(!findChild(c, "installErr").visible, "Install clears the error before the chooser")
            }
        }

        function test_errorOfAnEarlierInstallShows_data() {
            var path = "/tmp/a-folder-with-a-long-name/another-long-folder-name/kz-s.downloading"
            return [
                { tag: "plain", err: "download failed", shown: "Error: download failed" },
                { tag: "a download's own prefix", err: "error: invalid md5sum.", shown: "Error: invalid md5sum." },
                { tag: "longer than the cell", err: "error: write " + path + " failed. No space left on device",
                  shown: "Error: write " + path + " failed. No space left on device" }
            ]
        }

        function test_errorOfAnEarlierInstallShows(data) {
            popup.installMgr.setLastErr("kz-s", data.err)
            showOnly("Kazakh")
            var c = cell("kz-s")
            var e = findChild(c, "installErr")
            compare(e.text, data.shown)
            // Within the cell, cut at its edge; the tooltip has it whole.
            waitForRendering(e)
            var at = e.mapToItem(c, 0, 0)
            verify(at.x >= 0 && at.x + e.width <= c.width, at.x + " + " + e.width + " in " + c.width)
            verify(at.y >= 0 && at.y + e.height <= c.height, at.y + " + " + e.height + " in " + c.height)
            compare(e.truncated, e.implicitWidth > e.width)
            if (data.tag === "longer than the cell") {
                verify(e.truncated)
                verify(testutil.saveShot(popup.contentItem, "language-dialog-install-error.png"))
            }
            compare(e.children[0].text, data.shown)
        }

        function test_search() {
            var field = findChild(popup.contentItem, "langSearch")
            compare(list().count, 24)
            mouseClick(field)
            keyClick(Qt.Key_Z)
            keyClick(Qt.Key_Q)
            compare(list().count, 24, "typing alone changes nothing")
            keyClick(Qt.Key_Return)
            compare(list().count, 0)
            field.text = ""
            keyClick(Qt.Key_Return)
            compare(list().count, 24)
            compare(field.placeholderText, "Type a keyword and press Enter to search")
        }
    }

    // The program's own install manager and a local model service that sends no archive.
    TestCase {
        name: "LanguageModelInstallShared"
        when: windowShown

        function openPopup() {
            var p = popupComp.createObject(winroot, { "curlang": "en-s" })
            p.open()
            p.model1.search("Russian")
            waitForRendering(winroot)
            return p
        }

        function cellOf(p) {
            var c = findChild(findChild(p.contentItem, "langList"), "langCell_ru-s")
            verify(c)
            return c
        }

        function test_oneInstallAcrossDialogsAndNothingLeft() {
            verify(testutil.serveSlowModel("ru-s", 1200000, 6000))
            var folder = testutil.newFolder()
            var other = testutil.newFolder()
            testutil.removeTree(other)

            var first = openPopup()
            var beside = openPopup()
            compare(first.installMgr, installmgr, "every dialog has the program's manager")
            compare(cellOf(beside).view, "install")
            cellOf(first).installTo(testutil.urlOf(folder))
            tryVerify(function() { return cellOf(first).status !== "" }, 10000, "a download report")
            compare(cellOf(beside).view, "progress", "a dialog already open follows the install too")
            beside.close()
            beside.destroy()
            first.close()
            first.destroy()
            wait(0)

            // Reopened: the running install, with its progress at once.
            var second = openPopup()
            var c = cellOf(second)
            compare(c.view, "progress")
            verify(findChild(c, "installBtn") === null)
            verify(findChild(c, "installStatus").text.indexOf("/s - ") > 0, findChild(c, "installStatus").text)
            verify(installmgr.isRunning("ru-s"))
            waitForRendering(winroot)
            verify(testutil.saveShot(second.contentItem, "language-dialog-reopened.png"))

            // A second install of the id, into another folder, is no second download.
            installmgr.beginInstall("ru-s", testutil.urlOf(other))
            verify(!testutil.exists(other))
            compare(testutil.entries(folder), ["ru-s.downloading"])

            // What it sends is no archive: nothing stays, neither folder nor archive.
            tryCompare(c, "view", "install", 30000)
            compare(findChild(c, "installErr").text, "Error: Invalid language library (possibly corrupt or incomplete)")
            compare(testutil.entries(folder), [])
            verify(!langdb.isInstalled("ru-s"))
            second.close()
            second.destroy()
        }
    }
}
