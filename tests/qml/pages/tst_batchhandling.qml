import QtQuick 2.9
import QtTest 1.2
import FakeBatchModel 1.0
import "qrc:/"

Item {
    id: winroot
    width: 900
    height: 700

    Component {
        id: msgbox
        MessageBox { }
    }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    Component {
        id: batchComp
        BatchHandling {
            anchors.fill: parent
            title: "Running"
            titleSuc: "All done"
        }
    }

    Component {
        id: modelComp
        FakeBatchModel { }
    }

    TestCase {
        name: "BatchHandling"
        when: windowShown

        property var page: null

        function cleanup() {
            var box
            while ((box = openBox()) !== null)
                box.close()
            if (page) {
                page.destroy()
                page = null
            }
            while (navUtil.stack.length > 0)
                navUtil.pop()
            navUtil.currentSource = ""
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

        function makePage(rows, props) {
            var m = modelComp.createObject(winroot)
            for (var i = 0; i < rows; ++i)
                m.addRow("File: f" + i + ".wav")
            m.total = rows
            var p = { "model": m }
            for (var k in props)
                p[k] = props[k]
            page = batchComp.createObject(winroot, p)
            waitForRendering(page)
            return page
        }

        function row(i) { return findChild(page, "batchRow" + i) }

        function test_rowByStatus_data() {
            return [
                { tag: "waiting or running", status: 0, busy: true, mark: false, progress: true, err: false },
                { tag: "failed", status: -1, busy: false, mark: true, icon: "qrc:/qrc/icon_failed.png", progress: false, err: true },
                { tag: "done", status: 1, busy: false, mark: true, icon: "qrc:/qrc/icon_suc.png", progress: false, err: false }
            ]
        }

        function test_rowByStatus(data) {
            makePage(1, {})
            page.model.setRow(0, data.status, 40, "decoder failed")
            var r = row(0)
            compare(findChild(r, "rowName").text, "File: f0.wav")
            compare(findChild(r, "rowBusy").visible, data.busy)
            compare(findChild(r, "rowMark").visible, data.mark)
            if (data.mark)
                compare(findChild(r, "rowMark").source.toString(), data.icon)
            compare(findChild(r, "rowProgress").visible, data.progress)
            compare(findChild(r, "rowPercent").text, "40%")
            var err = findChild(r, "rowErr")
            compare(err.visible, data.err)
            if (data.err) {
                compare(err.text, "decoder failed")
                verify(Qt.colorEqual(err.color, "red"))
            }
        }

        function test_countersAndEnd() {
            makePage(3, {})
            var title = findChild(page, "batchTitle")
            var counter = findChild(page, "batchCounter")
            compare(counter.text, "Total: 0 / 3")
            compare(title.text, "Running")
            page.model.setRow(0, 1, 100, "")
            page.model.finished = 1
            compare(counter.text, "Total: 1 / 3")
            verify(findChild(page, "batchCancel").visible)
            verify(!findChild(page, "batchOk").visible)

            // The last row stopped short: once the batch is over it no longer spins.
            page.model.setRow(1, -1, 10, "bad")
            verify(findChild(row(2), "rowBusy").visible)
            page.model.finished = 3
            page.model.totalFinished = true
            compare(counter.text, "Total: 3 / 3")
            compare(title.text, "All done")
            verify(!findChild(page, "batchCancel").visible)
            verify(findChild(page, "batchOk").visible)
            verify(!findChild(row(2), "rowBusy").visible)
        }

        function test_okCallsAfterSucThenGoBack() {
            var log = []
            makePage(1, { "afterSuc": function() { log.push("afterSuc") },
                          "goBack": function() { log.push("goBack") } })
            page.model.totalFinished = true
            press(findChild(page, "batchOk"))
            compare(log, ["afterSuc", "goBack"])
        }

        function test_cancelQuestion_data() {
            return [
                { tag: "no: the batch runs on", yes: false },
                { tag: "yes: cancelled, then left", yes: true }
            ]
        }

        function test_cancelQuestion(data) {
            var left = 0
            makePage(2, { "goBack": function() { ++left } })
            press(findChild(page, "batchCancel"))
            compare(boxText(openBox()), "Are you sure you want to cancel?")
            answer(data.yes ? "msgYes" : "msgNo")
            compare(page.model.waitCalls, data.yes ? 1 : 0)
            compare(page.model.isCanceled(), data.yes)
            compare(left, data.yes ? 1 : 0)
            compare(openBox(), null)
        }

        function test_listHeight() {
            makePage(1, {})
            var list = findChild(page, "batchList")
            compare(list.height, 50)
            verify(!findChild(page, "batchScroll").visible, "no scroll bar over a list that fits")
            cleanup()
            makePage(3, {})
            list = findChild(page, "batchList")
            verify(list.height > 50 && list.height < 400)
            compare(list.height, list.contentHeight)
            verify(!findChild(page, "batchScroll").visible, "no scroll bar over three rows")
            cleanup()
            makePage(30, {})
            list = findChild(page, "batchList")
            compare(list.height, 400)
            verify(findChild(page, "batchScroll").size < 1, "a scroll bar for rows beyond 400")
            verify(findChild(page, "batchScroll").visible)
        }

        // The conversion page in the page stack, as the home page opens it.
        function openConvertPage() {
            navUtil.nav("ConvertFilesHandling.qml", {
                "lang": "en-s", "rootUrl": "file:///tmp/projects", "speechRate": 0.7, "showSpeaker": true,
                "convertFiles": ["file:///m/a.mp3", "file:///m/b.wav", "file:///m/c.ogg"] })
            var p = navUtil.top().item
            verify(p, "the conversion page loaded")
            return p
        }

        function test_convertPageDrivesItsModel() {
            var p = openConvertPage()
            var m = p.model
            compare(m.lang, "en-s")
            compare(m.rootUrl, "file:///tmp/projects")
            compare(m.speechRate, 0.7)
            compare(m.showSpeaker, true)
            compare(m.fileUrls.length, 3)
            compare(m.initCalls, 1)
            compare(findChild(p, "batchTitle").text, "Batch converting files...")
            compare(findChild(p, "batchCounter").text, "Total: 0 / 3")
            m.totalFinished = true
            compare(findChild(p, "batchTitle").text, "Converted Completed!")
            press(findChild(p, "batchOk"))
            compare(openBox(), null, "an ended batch leaves without asking")
            compare(navUtil.currentSource, "Projects.qml")
        }

        // The page and its model are gone once the navigation is done; count through the signal.
        function countCancels(m) {
            var n = { count: 0 }
            m.canceled.connect(function() { ++n.count })
            return n
        }

        function test_confirmedCancelAsksOnce() {
            var p = openConvertPage()
            var cancels = countCancels(p.model)
            press(findChild(p, "batchCancel"))
            answer("msgYes")
            compare(openBox(), null, "the leave hook lets the cancelled batch through")
            compare(cancels.count, 1)
            compare(navUtil.currentSource, "Projects.qml")
        }

        function test_leavingAsks_data() {
            return [
                { tag: "no: page and conversion stay", yes: false },
                { tag: "yes: cancelled, then the navigation", yes: true }
            ]
        }

        function test_leavingAsks(data) {
            var p = openConvertPage()
            var cancels = countCancels(p.model)
            navUtil.nav("Home.qml")
            compare(boxText(openBox()), "A file is converting. Do you want to stop?")
            answer(data.yes ? "msgYes" : "msgNo")
            compare(cancels.count, data.yes ? 1 : 0)
            compare(navUtil.currentSource, data.yes ? "Home.qml" : "ConvertFilesHandling.qml")
            if (!data.yes)
                verify(navUtil.top().item === p)
        }
    }
}
