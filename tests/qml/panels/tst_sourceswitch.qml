import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

// The real controller refusing a source: the capture driver cannot open the microphone here.
Item {
    id: winroot
    width: 1000
    height: 700

    Component { id: msgbox; MessageBox { } }
    Component { id: barComp; ConversationControlBar { width: 900; y: 600 } }
    Component { id: stripComp; DockHorizontal { } }

    TestCase {
        name: "SourceSwitch"
        when: windowShown

        property var cp: null

        function initTestCase() {
            var url = prosmgr.createProject("refused", prosmgr.defaultRootUrl(), "en-s", 0.5, false)
            verify(url !== "", prosmgr.lastErr)
            verify(prosmgr.enterProject(url))
            cp = prosmgr.cp
            // The bar offers the sources only during live transcription.
            cp.mode = ProjectMainController.Transcribe
            cp.isRunning = 1
        }

        function cleanupTestCase() {
            cp.isRunning = 0
        }

        function init() {
            cp.devid = 2
        }

        function test_refusedMicKeepsTheSpeakerChecked() {
            var bar = createTemporaryObject(barComp, winroot)
            waitForRendering(bar)
            var speaker = findChild(bar, "speakerRadio")
            var mic = findChild(bar, "micRadio")
            verify(speaker.checked && !mic.checked)
            mouseClick(mic)
            var box = null
            for (var i = 0; i < winroot.children.length; ++i) {
                if (winroot.children[i].objectName === "messageBox")
                    box = winroot.children[i]
            }
            verify(box, "the error is shown")
            verify(box.text.indexOf("Failed to initialize capture device.") >= 0, box.text)
            compare(cp.devid, 2)
            verify(speaker.checked, "speaker still checked")
            verify(!mic.checked, "microphone unchecked again")
            box.accept()
            // The bindings survived: a later source change still shows.
            cp.devid = 1
            verify(mic.checked && !speaker.checked)
            cp.devid = 2
            verify(speaker.checked && !mic.checked)
        }

        function test_refusedMicInTheStripShowsAToast() {
            var win = createTemporaryObject(stripComp, winroot)
            waitForRendering(win.contentItem)
            var bar = findChild(win.contentItem, "controlBar")
            var mic = findChild(bar, "micRadio")
            var speaker = findChild(bar, "speakerRadio")
            bar.visible = true
            mouseClick(findChild(bar, "micIcon"))
            compare(cp.devid, 2)
            verify(speaker.checked && !mic.checked)
            var toast = null
            tryVerify(function() {
                var kids = win.contentItem.children
                for (var i = 0; i < kids.length; ++i) {
                    if (kids[i].label !== undefined && kids[i].msleep === 1000)
                        toast = kids[i]
                }
                return toast !== null
            })
            compare(toast.label.text, "Failed to initialize capture device.")
            win.close()
        }
    }
}
