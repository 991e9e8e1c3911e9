import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

Item {
    id: winroot
    width: 1000
    height: 700

    Component { id: msgbox; MessageBox { } }
    Component { id: fakeComp; FakeController { } }
    Component {
        id: barComp
        ConversationControlBar { width: 900; y: 600 }
    }

    TestCase {
        name: "ConversationControlBar"
        when: windowShown

        function shown(bar, name) {
            var o = findChild(bar, name)
            if (!o)
                return false
            for (var p = o; p && p !== bar; p = p.parent) {
                if (!p.visible)
                    return false
            }
            return true
        }

        function openBox() {
            for (var i = winroot.children.length - 1; i >= 0; --i) {
                if (winroot.children[i].objectName === "messageBox")
                    return winroot.children[i]
            }
            return null
        }

        function cleanup() {
            var b
            while ((b = openBox()) !== null) {
                b.objectName = ""
                b.destroy()
            }
        }

        function make(state) {
            var cp = createTemporaryObject(fakeComp, winroot, state)
            var bar = createTemporaryObject(barComp, winroot, { "cp": cp })
            waitForRendering(bar)
            return bar
        }

        // Which of the bar's parts each controller state offers.
        function test_visibilityPerState_data() {
            var all = ["busyContent", "convertingContent", "controlsRow", "settingsBtn", "speakerRadio", "micRadio",
                       "pauseBtn", "resumeBtn", "stopBtn", "elapsed", "highlightBtn", "horizontalBtn", "verticalBtn",
                       "continueRecordBtn", "continueConvertBtn", "continueTranscribeBtn"]
            var live = ["controlsRow", "settingsBtn", "pauseBtn", "stopBtn", "elapsed", "highlightBtn"]
            return [
                { tag: "starting", all: all, state: { isStarting: 1, mode: ProjectMainController.Transcribe },
                  shown: ["busyContent"] },
                { tag: "converting", all: all, state: { isRunning: 1, mode: ProjectMainController.Convert },
                  shown: ["convertingContent"] },
                { tag: "recording", all: all, state: { isRunning: 1, mode: ProjectMainController.Record }, shown: live },
                { tag: "recording, paused", all: all, state: { isRunning: 1, isPaused: 1, mode: ProjectMainController.Record },
                  shown: ["controlsRow", "settingsBtn", "resumeBtn", "stopBtn", "elapsed", "highlightBtn"] },
                { tag: "transcribing", all: all, state: { isRunning: 1, mode: ProjectMainController.Transcribe },
                  shown: live.concat(["speakerRadio", "micRadio", "horizontalBtn", "verticalBtn"]) },
                { tag: "idle after a conversion", all: all, state: { mode: ProjectMainController.Convert },
                  shown: ["controlsRow", "continueRecordBtn", "continueConvertBtn", "continueTranscribeBtn"] },
                { tag: "idle, never run", all: all, state: {},
                  shown: ["controlsRow", "continueRecordBtn", "continueConvertBtn", "continueTranscribeBtn"] }
            ]
        }

        function test_visibilityPerState(data) {
            var bar = make(data.state)
            for (var i = 0; i < data.all.length; ++i) {
                var name = data.all[i]
                compare(shown(bar, name), data.shown.indexOf(name) >= 0, name)
            }
        }

        function test_convertingShowsProgressAndAsksBeforeStopping() {
            var bar = make({ isRunning: 1, mode: ProjectMainController.Convert, convertProgress: 42 })
            compare(findChild(bar, "convertPercent").text, "42%")
            mouseClick(findChild(bar, "convertStop"))
            var box = openBox()
            verify(box, "a question first")
            compare(box.text, "Are you sure you want to stop the converting?")
            compare(bar.cp.calls.length, 0)
            box.accept()
            compare(bar.cp.calls, ["stop"])
        }

        function test_elapsedTime() {
            var bar = make({ isRunning: 1, mode: ProjectMainController.Record })
            compare(findChild(bar, "elapsed").text, "00:00:00")
            // Stamp the start early in a second, so a slow machine cannot cross into the next one.
            tryVerify(function() { return Date.now() % 1000 < 300 }, 1500)
            bar.cp.startSecs = Math.floor(Date.now() / 1000) - 3725
            bar.tickElapsed()
            compare(findChild(bar, "elapsed").text, "01:02:05")
            tryVerify(function() { return findChild(bar, "elapsed").text > "01:02:05" }, 2500, "the timer counts on")
            bar.cp.isPaused = 1
            var held = findChild(bar, "elapsed").text
            wait(1300)
            compare(findChild(bar, "elapsed").text, held, "held while paused")
        }

        function test_runButtons() {
            var bar = make({ isRunning: 1, mode: ProjectMainController.Transcribe })
            mouseClick(findChild(bar, "pauseBtn"))
            tryVerify(function() { return shown(bar, "resumeBtn") && !shown(bar, "pauseBtn") })
            mouseClick(findChild(bar, "resumeBtn"))
            mouseClick(findChild(bar, "highlightBtn"))
            verify(bar.cp.highlightLast)
            var hl = findChild(bar, "highlightBtn")
            compare(hl.opacity, 0.5)
            mouseClick(hl)
            bar.cp.highlightLast = false
            compare(hl.opacity, 1)
            mouseClick(findChild(bar, "stopBtn"))
            compare(bar.cp.calls, ["togglePause", "togglePause", "stop"], "no question before a live stop")
            verify(openBox() === null)
            tryVerify(function() { return shown(bar, "continueRecordBtn") })
        }

        function test_sourceFollowsTheController() {
            var bar = make({ isRunning: 1, mode: ProjectMainController.Transcribe })
            var speaker = findChild(bar, "speakerRadio")
            var mic = findChild(bar, "micRadio")
            verify(speaker.checked && !mic.checked)
            mouseClick(findChild(bar, "micIcon"))
            verify(mic.checked && !speaker.checked)
            mouseClick(speaker)
            verify(speaker.checked && !mic.checked)
            compare(bar.cp.calls, ["switchToMic", "switchToLoopback"])
            bar.cp.devid = 1 // switched from a compact window
            verify(mic.checked && !speaker.checked)
        }
    }
}
