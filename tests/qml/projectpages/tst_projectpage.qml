import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

// The project page frame: entering, initialising, what it starts, and leaving it.
Item {
    id: winroot
    width: 1100
    height: 760

    Component { id: msgbox; MessageBox { } }
    Component { id: toast; MyToast { msleep: 1000 } }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    TestCase {
        id: tc
        name: "ProjectPage"
        when: windowShown

        function boxes() {
            var out = []
            for (var i = 0; i < winroot.children.length; ++i) {
                var c = winroot.children[i]
                if (c.objectName === "messageBox")
                    out.push(c)
            }
            return out
        }

        function closeBoxes() {
            var b = boxes()
            for (var i = 0; i < b.length; ++i)
                b[i].close()
            wait(0)
        }

        function page() { return navUtil.top() ? navUtil.top().item : null }

        function open(props) {
            navUtil.nav("MainContentFrame.qml", props)
            var p = page()
            verify(p && p.objectName === "mainContentFrame", "the project page")
            return p
        }

        function waitOpen(p) {
            tryVerify(function() { return !p.initialising }, 20000, "initialised")
            tryVerify(function() { return p.mainframeItem !== null }, 5000, "main frame shown")
        }

        // The button row is laid out at the next polish; on a loaded machine that can come after
        // the click, which then lands on the neighbour where this button was.
        function answer(box, name) {
            waitForRendering(box)
            var btn = findChild(box, name)
            btn.parent.forceLayout()
            mouseClick(btn, 5, 5)
        }

        function cleanup() {
            if (prosmgr.cp)
                prosmgr.cp.stop()
            closeBoxes()
            navUtil.nav("Projects.qml")
            closeBoxes()
            wait(0)
        }

        function test_startTable_data() {
            return [
                { tag: "existing project opens idle", mode: ProjectMainController.None, url: false, cut: false,
                  started: ProjectMainController.None },
                { tag: "record", mode: ProjectMainController.Record, url: false, cut: false,
                  started: ProjectMainController.Record },
                { tag: "transcribe", mode: ProjectMainController.Transcribe, url: false, cut: false,
                  started: ProjectMainController.Transcribe },
                { tag: "convert the chosen file", mode: ProjectMainController.Convert, url: true, cut: false,
                  started: ProjectMainController.Convert },
                { tag: "convert without a file opens idle", mode: ProjectMainController.Convert, url: false, cut: false,
                  started: ProjectMainController.None },
                { tag: "cut-off conversion resumes", mode: ProjectMainController.None, url: false, cut: true,
                  started: ProjectMainController.Convert },
                { tag: "cut-off conversion wins over the mode", mode: ProjectMainController.Record, url: false, cut: true,
                  started: ProjectMainController.Convert },
                { tag: "finished conversion is not resumed", mode: ProjectMainController.None, url: false, cut: "done",
                  started: ProjectMainController.None }
            ]
        }

        function test_startTable(data) {
            var wav = fixture.speak("table.wav", "one two three")
            verify(wav !== "")
            var proj = fixture.newProject("table-" + data.tag)
            if (data.cut === true)
                verify(fixture.setManifest(proj, { "convert": wav, "convert_status": 0, "convert_cur": 4000 }))
            else if (data.cut === "done")
                verify(fixture.setManifest(proj, { "convert": "", "convert_status": 1 }))
            var p = open({ "projectUrl": proj, "mode": data.mode, "convertFileUrl": data.url ? wav : "" })
            compare(p.mainframeItem, null, "busy mask first")
            verify(findChild(p, "busyMask") !== null)
            waitOpen(p)
            var cp = prosmgr.cp
            compare(cp.projectUrl, proj)
            compare(cp.mode, data.started)
            if (data.started === ProjectMainController.None) {
                compare(cp.isStarting, 0)
                compare(cp.isRunning, 0)
            } else {
                verify(cp.isStarting || cp.isRunning || cp.hasErr, "a start was asked for")
            }
            if (data.cut === true) {
                compare(cp.convertFileUrl, wav)
                compare(cp.convertSkip, 4000)
            } else if (data.url) {
                compare(cp.convertFileUrl, wav)
            }
        }

        function test_frameParts() {
            var p = open({ "projectUrl": fixture.newProject("frame") })
            waitOpen(p)
            var mf = p.mainframeItem
            verify(findChild(mf, "conversations") !== null, "the transcript")
            var right = findChild(mf, "rightFrame")
            verify(!right.visible, "panel hidden at first")
            var toggle = findChild(mf, "panelToggle")
            compare(toggle.width, 10)
            mouseClick(toggle)
            verify(right.visible)
            waitForRendering(mf)
            grabImage(p).save(fixture.shotDir + "/page-project-panel.png")
            compare(right.width, Math.round(mf.width * 0.3), "30 % of the split view")
            verify(findChild(mf, "takeawaysLoader").status !== Loader.Error)
            mouseClick(toggle)
            verify(!right.visible)
            mf.showRight()
            verify(right.visible)
        }

        function test_invalidProjectGoesToProjects() {
            navUtil.nav("MainContentFrame.qml", { "projectUrl": fixture.fileUrl("no-such-project") })
            tryCompare(navUtil, "currentSource", "Projects.qml")
            var b = boxes()
            compare(b.length, 1)
            verify(b[0].text.indexOf("invalid project.") >= 0, b[0].text)
        }

        function test_leaveWhileInitialisingWaits() {
            var p = open({ "projectUrl": fixture.newProject("leave-early"), "mode": ProjectMainController.Record })
            verify(p.initialising)
            var left = 0
            p.nav(function() { ++left })
            compare(left, 0, "not while the initialiser runs")
            tryCompare(p, "initialising", false, 20000)
            compare(left, 1)
            compare(prosmgr.cp.mode, ProjectMainController.None, "a page being left starts nothing")
            compare(prosmgr.cp.isStarting, 0)
        }

        function test_leaveWhileStarting_data() {
            return [ { tag: "no keeps the page and the run", yes: false },
                     { tag: "yes stops and leaves", yes: true } ]
        }

        function test_leaveWhileStarting(data) {
            var p = open({ "projectUrl": fixture.newProject("leave-" + data.yes), "mode": ProjectMainController.Record })
            waitOpen(p)
            var cp = prosmgr.cp
            verify(cp.isStarting || cp.isRunning)
            navUtil.nav("Projects.qml")
            var b = boxes()
            compare(b.length, 1, "asked")
            verify(b[0].text.indexOf("Are you sure you want to stop the project?") >= 0, b[0].text)
            answer(b[0], data.yes ? "msgYes" : "msgNo")
            tryVerify(function() { return boxes().length === 0 }, 5000, "answered")
            if (data.yes) {
                tryCompare(navUtil, "currentSource", "Projects.qml")
                compare(cp.isRunning, 0)
                compare(cp.isStarting, 0)
            } else {
                verify(page() === p)
                verify(cp.isStarting || cp.isRunning)
            }
        }

        function test_leaveIdleAsksNothing() {
            var p = open({ "projectUrl": fixture.newProject("leave-idle") })
            waitOpen(p)
            navUtil.nav("Projects.qml")
            compare(boxes().length, 0)
            compare(navUtil.currentSource, "Projects.qml")
        }

        function test_cutOffWithFileGoneOffersToClear_data() {
            return [ { tag: "no keeps it", yes: false }, { tag: "yes clears it", yes: true } ]
        }

        function test_cutOffWithFileGoneOffersToClear(data) {
            var gone = fixture.textFile("gone-" + data.yes + ".wav", "x")
            verify(fixture.removeFile(gone))
            var proj = fixture.newProject("gone-" + data.yes)
            verify(fixture.setManifest(proj, { "convert": gone, "convert_status": 0, "convert_cur": 0 }))
            var p = open({ "projectUrl": proj })
            waitOpen(p)
            var b = boxes()
            compare(b.length, 1)
            verify(b[0].text.indexOf("no longer exists") >= 0, b[0].text)
            compare(prosmgr.cp.mode, ProjectMainController.None, "no resume that must fail")
            answer(b[0], data.yes ? "msgYes" : "msgNo")
            var m = fixture.manifest(proj)
            if (data.yes) {
                compare(m["convert"], "")
                compare(m["convert_status"], 1)
            } else {
                compare(m["convert"], gone)
                compare(m["convert_status"], 0)
            }
        }
    }
}
