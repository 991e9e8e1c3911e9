import QtQuick 2.9
import QtTest 1.2
import QtQuick.Window 2.2
import ProjectMainController 1.0
import "qrc:/"

Item {
    id: winroot
    width: 400
    height: 300

    Component { id: fakeComp; FakeController { isRunning: 1; mode: ProjectMainController.Transcribe } }
    Component { id: stripComp; DockHorizontal { } }
    Component { id: columnComp; DockVertical { } }

    ListModel { id: rows }

    // The hidden main window the compact windows bring back.
    Window { id: mainwin; width: 100; height: 100; visible: false }

    TestCase {
        name: "CompactWindows"
        when: windowShown

        function strip(cp) {
            var w = createTemporaryObject(stripComp, winroot, { "cp": cp })
            waitForRendering(w.contentItem)
            return w
        }

        function test_subtitleKeepsTheLastThreeLines_data() {
            return [
                { tag: "empty", text: "", shown: "" },
                { tag: "one line", text: "hello world", shown: "hello world" },
                { tag: "three lines unchanged", text: "a<br/>b <br />c", shown: "a<br/>b <br />c" },
                { tag: "five lines", text: "one<br/>two<br/>three<br/>four<br/>five", shown: "three<br/>four<br/>five" },
                { tag: "upper case, blanks before the slash", text: "1<BR />2<br  />3<Br/>4", shown: "2<br/>3<br/>4" },
                { tag: "a tag without slash is no break", text: "1<br>2<br/>3<br/>4", shown: "1<br>2<br/>3<br/>4" }
            ]
        }

        function test_subtitleKeepsTheLastThreeLines(data) {
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = strip(cp)
            cp.partialResult(2, data.text)
            compare(w.shownText, data.shown)
            compare(findChild(w.contentItem, "subtitle").text, data.shown)
            w.close()
        }

        function test_subtitleHoldsUntilTheNextPartial() {
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = strip(cp)
            cp.partialResult(2, "first")
            wait(200)
            compare(w.shownText, "first")
            cp.partialResult(1, "second")
            compare(w.shownText, "second")
            w.close()
        }

        function test_placement() {
            var cp = createTemporaryObject(fakeComp, winroot)
            var area = baseutil.availableGeometry()
            var w = strip(cp)
            compare(w.width, 800)
            compare(w.height, 167)
            compare(w.x, area.x + (area.width - 800) / 2)
            compare(w.y, area.y + area.height - 167)
            w.close()
            var c = createTemporaryObject(columnComp, winroot, { "cp": cp, "convModel": rows })
            compare(c.x, area.x + area.width - 340)
            compare(c.y, area.y + (area.height - 640) / 2)
            compare(c.minimumWidth, 250)
            compare(c.minimumHeight, 400)
            c.close()
        }

        function test_stripBarOnlyWhileHovered() {
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = strip(cp)
            var bar = findChild(w.contentItem, "controlBar")
            var text = findChild(w.contentItem, "subtitle")
            verify(!bar.visible)
            mouseMove(text, 100, 40)
            tryVerify(function() { return bar.visible }, 2000)
            mouseMove(findChild(bar, "stopBtn"), 3, 3)
            verify(bar.visible, "still shown over its own buttons")
            w.close()
        }

        function test_stopClosesTheWindow_data() {
            return [ { tag: "strip", comp: stripComp }, { tag: "column", comp: columnComp } ]
        }

        function test_stopClosesTheWindow(data) {
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = createTemporaryObject(data.comp, winroot, { "cp": cp, "convModel": rows })
            waitForRendering(w.contentItem)
            verify(w.visible)
            var bar = findChild(w.contentItem, "controlBar")
            bar.visible = true
            mouseClick(findChild(bar, "stopBtn"))
            compare(cp.calls, ["stop"])
            tryVerify(function() { return !w.visible }, 2000, "closed when the controller stops")
        }

        // The window manager's close (Alt+F4) is a close request like the window's own: the main
        // window comes back and the run goes on.
        function test_closedByTheWindowManager_data() {
            return [ { tag: "strip", comp: stripComp }, { tag: "column", comp: columnComp } ]
        }

        function test_closedByTheWindowManager(data) {
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = createTemporaryObject(data.comp, winroot, { "cp": cp, "convModel": rows })
            waitForRendering(w.contentItem)
            mainwin.visible = false
            w.close()
            verify(!w.visible)
            verify(mainwin.visible, "the main window is shown again")
            compare(cp.calls, [], "closing stops nothing")
            mainwin.visible = false
        }

        function test_columnElapsedAndBack() {
            var cp = createTemporaryObject(fakeComp, winroot, { "startSecs": Math.floor(Date.now() / 1000) - 3725 })
            var w = createTemporaryObject(columnComp, winroot, { "cp": cp, "convModel": rows })
            waitForRendering(w.contentItem)
            var bar = findChild(w.contentItem, "controlBar")
            compare(findChild(bar, "elapsed").text, "00:00:00")
            // Stamp the start early in a second, so a slow machine cannot cross into the next one.
            tryVerify(function() { return Date.now() % 1000 < 300 }, 1500)
            cp.startSecs = Math.floor(Date.now() / 1000) - 3725
            bar.tickElapsed()
            compare(findChild(bar, "elapsed").text, "01:02:05")
            tryVerify(function() { return findChild(bar, "elapsed").text > "01:02:05" }, 2500, "the timer counts on")
            mouseClick(findChild(bar, "backBtn"))
            tryVerify(function() { return !w.visible })
            compare(cp.calls, [], "returning stops nothing")
        }

        function fillRows() {
            rows.clear()
            rows.append({ "partial": false, "send": false, "message": "from the speaker", "speakerColor": "#ff0000" })
            rows.append({ "partial": false, "send": true, "message": "from the microphone", "speakerColor": "#00ff00" })
            rows.append({ "partial": true, "send": false, "message": "", "speakerColor": "#0000ff" })
        }

        function test_bubbleSides() {
            fillRows()
            var cp = createTemporaryObject(fakeComp, winroot)
            var w = createTemporaryObject(columnComp, winroot, { "cp": cp, "convModel": rows })
            waitForRendering(w.contentItem)
            var list = w.list
            compare(list.currentIndex, 1, "the second-to-last row")
            for (var i = 0; i < 2; ++i) {
                list.currentIndex = i
                var d = list.currentItem
                var badge = findChild(d, "badge")
                var bubble = findChild(d, "bubble")
                var b = badge.mapToItem(d, 0, 0).x
                var m = bubble.mapToItem(d, 0, 0).x
                if (i === 0) {
                    verify(b < m, "badge before a received bubble")
                    compare(b, 0)
                    compare(bubble.source.toString(), "qrc:/qrc/bb1.png")
                } else {
                    verify(b > m, "badge after a sent bubble")
                    compare(b + badge.width, d.width)
                    compare(bubble.source.toString(), "qrc:/qrc/bb2.png")
                }
            }
            w.close()
        }

        function test_partialRowOnlyWhileRunningWithText_data() {
            return [
                { tag: "running, empty", running: 1, message: "", visible: false },
                { tag: "running, text", running: 1, message: "hel", visible: true },
                { tag: "stopped, text", running: 0, message: "hel", visible: false }
            ]
        }

        function test_partialRowOnlyWhileRunningWithText(data) {
            fillRows()
            rows.setProperty(2, "message", data.message)
            var cp = createTemporaryObject(fakeComp, winroot, { "isRunning": data.running })
            var w = createTemporaryObject(columnComp, winroot, { "cp": cp, "convModel": rows })
            waitForRendering(w.contentItem)
            w.list.currentIndex = 2
            compare(w.list.currentItem.visible, data.visible)
            compare(findChild(w.list.currentItem, "badge").visible, false)
            w.close()
        }
    }
}
