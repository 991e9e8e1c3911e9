import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

// The bar's two uses of the project settings form: settings of a running project, and continuing an idle one.
Item {
    id: winroot
    width: 1000
    height: 700

    Component { id: msgbox; MessageBox { } }
    Component { id: fakeComp; FakeController { } }
    Component { id: barComp; ConversationControlBar { width: 900; y: 600 } }

    TestCase {
        name: "ControlBarForms"
        when: windowShown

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
            settings.put("lang", "en-s")
        }

        function make(state) {
            var cp = createTemporaryObject(fakeComp, winroot, state)
            var bar = createTemporaryObject(barComp, winroot, { "cp": cp })
            waitForRendering(bar)
            return bar
        }

        function runningSettings() {
            var bar = make({ isRunning: 1, mode: ProjectMainController.Record })
            mouseClick(findChild(bar, "settingsBtn"))
            var f = bar.form
            verify(f, "the form opens")
            compare(f.canChoosePath, false)
            compare(f.projectName, "Meeting")
            compare(f.lang, "en-s")
            compare(f.speechRate, 0.5)
            compare(f.showSpeaker, true)
            return bar
        }

        function test_speechRateAloneDoesNotRestart() {
            var bar = runningSettings()
            bar.form.speechRate = 0.8
            bar.form.okPressed()
            tryVerify(function() { return bar.form === null }, 1000, "the form goes")
            compare(bar.cp.calls, ["setInfo srate=0.8"])
            compare(bar.cp.showSpeaker, true, "speaker display unchanged")
            compare(bar.cp.projectLang, "en-s")
        }

        function test_newLanguageRestarts() {
            var bar = runningSettings()
            bar.form.lang = "ru-s"
            bar.form.okPressed()
            compare(bar.cp.calls, ["setInfo srate=0.5", "restart"])
            compare(bar.cp.projectLang, "ru-s")
            compare(settings.get("lang"), "ru-s")
        }

        function test_emptyNameKeepsTheForm() {
            var bar = runningSettings()
            bar.form.projectName = ""
            bar.form.okPressed()
            var box = openBox()
            verify(box)
            compare(box.text, "Please enter a project name")
            verify(bar.form !== null, "the form stays")
            compare(bar.cp.calls, [])
            compare(bar.cp.projectName, "Meeting")
            bar.form.closePressed()
            tryVerify(function() { return bar.form === null })
        }

        function test_continueStarts_data() {
            return [
                { tag: "record", button: "continueRecordBtn", files: null, calls: ["setInfo srate=0.5", "startRecord"] },
                { tag: "transcribe", button: "continueTranscribeBtn", files: null, calls: ["setInfo srate=0.5", "startTranscribe"] },
                { tag: "convert", button: "", files: ["file:///media/talk.mp3"],
                  calls: ["setInfo srate=0.5", "startConvert file:///media/talk.mp3"] }
            ]
        }

        function test_continueStarts(data) {
            var bar = make({ mode: ProjectMainController.Record })
            if (data.files)
                bar.openContinue(ProjectMainController.Convert, data.files)
            else
                mouseClick(findChild(bar, data.button))
            var f = bar.form
            verify(f)
            compare(f.canEditProjectName, false)
            compare(f.canChoosePath, false)
            compare(f.projectName, "Meeting")
            f.okPressed()
            compare(bar.cp.calls, data.calls)
            tryVerify(function() { return bar.form === null })
        }

        function test_continueConvertAsksForAFile() {
            var bar = make({})
            mouseClick(findChild(bar, "continueConvertBtn"))
            verify(bar.form === null, "no form before a file is chosen")
            compare(bar.cp.calls, [])
        }
    }
}
