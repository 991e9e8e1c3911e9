import QtQuick 2.9
import QtTest 1.2
import ProjectMainController 1.0
import "qrc:/"

// The home page and the project settings form: each card, the form's defaults, and OK.
Item {
    id: winroot
    width: 1000
    height: 760

    // A right-to-left layout for everything on the page, as an application may switch on.
    property bool mirrorAll: false
    LayoutMirroring.enabled: mirrorAll
    LayoutMirroring.childrenInherit: true

    Component { id: msgbox; MessageBox { } }
    Component { id: toast; MyToast { msleep: 1000 } }

    // Records where the page goes instead of going there.
    QtObject {
        id: navUtil
        property var navs: []
        function nav(source, props) { navs = navs.concat([{ "source": source, "props": props }]) }
    }

    Home {
        id: home
        anchors.fill: parent
    }

    TestCase {
        name: "Home"
        when: windowShown

        function children(name) {
            var out = []
            for (var i = 0; i < winroot.children.length; ++i)
                if (winroot.children[i].objectName === name)
                    out.push(winroot.children[i])
            return out
        }

        function form() {
            var f = children("projectSettingForm")
            compare(f.length, 1, "one form")
            return f[0]
        }

        function boxText() {
            var b = children("messageBox")
            compare(b.length, 1, "one box")
            return b[0].text
        }

        function cleanup() {
            var all = children("projectSettingForm").concat(children("messageBox"))
            for (var i = 0; i < all.length; ++i)
                all[i].destroy()
            navUtil.navs = []
            winroot.mirrorAll = false
            wait(0)
        }

        // In ASCII digits, as a folder name needs them.
        function today() {
            var d = new Date()
            function two(n) { return (n < 10 ? "0" : "") + n }
            return String(d.getFullYear()) + two(d.getMonth() + 1) + two(d.getDate())
        }

        function test_recordCardOpensTheForm() {
            settings.put("lang", "")
            mouseClick(findChild(home, "cardRecord"))
            var f = form()
            compare(f.projectName, "Project-" + today())
            compare(f.lang, "en-s", "first start")
            verify(!findChild(f, "rowFiles").visible)
            verify(findChild(f, "rowName").visible)
            compare(f.projectRoot, prosmgr.defaultRootUrl())
            compare(f.speechRate, 0.5)
            compare(f.showSpeaker, false)
            compare(f.winSize, Qt.size(550, 550))
            compare(f.title, "Project Settings")
            compare(findChild(findChild(f, "rowFolder"), "folderText").text, f.projectRoot)
            waitForRendering(f)
            grabImage(winroot).save(fixture.shotDir + "/page-home-form.png")
            mouseClick(findChild(f, "formCancel"))
            wait(0)
            compare(children("projectSettingForm").length, 0)
        }

        function test_okPerMode_data() {
            return [
                { tag: "record", mode: ProjectMainController.Record, files: 0 },
                { tag: "transcribe", mode: ProjectMainController.Transcribe, files: 0 },
                { tag: "convert one file", mode: ProjectMainController.Convert, files: 1 },
                { tag: "convert three files", mode: ProjectMainController.Convert, files: 3 }
            ]
        }

        function test_okPerMode(data) {
            var f
            var urls = []
            for (var i = 0; i < data.files; ++i)
                urls.push(fixture.textFile("in" + i + ".wav", "x"))
            if (data.files > 0) {
                f = home.filesChosen(urls)
                compare(f.projectName, "Convert-in0.wav")
                verify(findChild(f, "rowFiles").visible)
                compare(findChild(f, "rowName").visible, data.files === 1)
            } else {
                f = home.openForm(data.mode)
            }
            f.projectRoot = fixture.fileUrl("")
            f.lang = "en-s"
            f.projectName = "  " + data.tag + "  "
            compare(f.projectName, data.tag, "kept trimmed")
            f.showSpeaker = true
            mouseClick(findChild(f, "formOk"))
            compare(navUtil.navs.length, 1)
            var n = navUtil.navs[0]
            wait(0)
            compare(children("projectSettingForm").length, 0, "the form is gone")
            if (data.files === 3) {
                compare(n.source, "ConvertFilesHandling.qml")
                compare(n.props.convertFiles, urls)
                compare(n.props.lang, "en-s")
                compare(n.props.rootUrl, fixture.fileUrl(""))
                compare(n.props.speechRate, 0.5)
                compare(n.props.showSpeaker, true)
                return
            }
            compare(n.source, "MainContentFrame.qml")
            compare(n.props.mode, data.mode)
            compare(n.props.convertFileUrl, data.files === 1 ? urls[0] : "")
            var m = fixture.manifest(n.props.projectUrl)
            compare(m["name"], data.tag)
            compare(m["lang"], "en-s")
            compare(m["disable_speaker"], false)
            compare(settings.get("lang"), "en-s")
        }

        function test_okRefused_data() {
            return [
                { tag: "no language", lang: "", name: "n", text: "Please select language.", stored: "" },
                { tag: "empty name", lang: "en-s", name: "   ", text: "Please enter project name", stored: "en-s" },
                { tag: "no folder", lang: "en-s", name: "n", root: "relative/dir", text: "create project", stored: "en-s" }
            ]
        }

        function test_okRefused(data) {
            settings.put("lang", "")
            var f = home.openForm(ProjectMainController.Record)
            f.lang = data.lang
            f.projectName = data.name
            if (data.root)
                f.projectRoot = data.root
            mouseClick(findChild(f, "formOk"))
            verify(boxText().indexOf(data.text) >= 0, boxText())
            compare(navUtil.navs.length, 0)
            verify(f.okEnabled, "OK is back for another try")
            compare(children("projectSettingForm").length, 1, "the form stays")
            compare(String(settings.get("lang") || ""), data.stored)
        }

        function test_doubleClickMakesOneProject() {
            var f = home.openForm(ProjectMainController.Record)
            f.projectRoot = fixture.fileUrl("")
            f.projectName = "twice"
            var ok = findChild(f, "formOk")
            mouseDoubleClickSequence(ok)
            compare(navUtil.navs.length, 1)
        }

        // The slider mirrors itself for a right-to-left locale or layout; a person goes by the
        // labels: towards "Fast" the speech is faster (a shorter pause starts a new line).
        function test_speechRateTowardsFast_data() {
            return [
                { tag: "left to right", locale: "en_US", mirror: false, fastLeft: true },
                { tag: "right-to-left locale", locale: "ar_EG", mirror: false, fastLeft: false },
                { tag: "mirrored layout", locale: "en_US", mirror: true, fastLeft: false },
                { tag: "right-to-left locale, mirrored layout", locale: "he_IL", mirror: true, fastLeft: false }
            ]
        }

        function test_speechRateTowardsFast(data) {
            winroot.mirrorAll = data.mirror
            var f = home.openForm(ProjectMainController.Record)
            var slider = findChild(f, "rateSlider")
            slider.locale = Qt.locale(data.locale)
            waitForRendering(f)
            var fast = findChild(f, "rateFast")
            var slow = findChild(f, "rateSlow")
            var at = slider.mapToItem(winroot, 0, 0)
            var fastX = fast.mapToItem(winroot, fast.width / 2, 0).x
            var slowX = slow.mapToItem(winroot, slow.width / 2, 0).x
            compare(fastX < slowX, data.fastLeft, "where Fast is drawn")
            verify(data.fastLeft ? fastX < at.x && slowX > at.x + slider.width
                                 : slowX < at.x && fastX > at.x + slider.width, "the labels are at the ends")

            // The handle's centre travels between these two points.
            var half = slider.handle.width / 2
            var left = at.x + slider.leftPadding + half
            var right = at.x + slider.leftPadding + slider.availableWidth - half
            var fastEnd = data.fastLeft ? left : right
            var slowEnd = data.fastLeft ? right : left
            var h = slider.handle.mapToItem(winroot, half, slider.handle.height / 2)
            fuzzyCompare(Math.abs(h.x - fastEnd) / (right - left), (0.5 - 0.05) / 0.95, 0.01,
                         "the default 0.5 measured from the Fast end")

            var towardsFast = fastEnd < slowEnd ? -1 : 1
            mousePress(winroot, h.x, h.y)
            for (var i = 1; i <= 6; ++i)
                mouseMove(winroot, h.x + towardsFast * 10 * i, h.y)
            mouseRelease(winroot, h.x + towardsFast * 60, h.y)
            verify(f.speechRate < 0.4, "dragged towards Fast: " + f.speechRate)
            var dragged = f.speechRate

            slider.forceActiveFocus()
            keyClick(towardsFast < 0 ? Qt.Key_Left : Qt.Key_Right)
            verify(f.speechRate < dragged, "the arrow pointing at Fast: " + f.speechRate)

            mouseClick(winroot, fastEnd + towardsFast * 2, h.y)
            fuzzyCompare(f.speechRate, 0.05, 1e-9, "beside Fast: the fastest")
            mouseClick(winroot, slowEnd - towardsFast * 2, h.y)
            fuzzyCompare(f.speechRate, 1.0, 1e-9, "beside Slow: the slowest")
            grabImage(winroot).save(fixture.shotDir + "/page-home-rate-" + data.tag.replace(/[^a-z]+/g, "-") + ".png")
        }

        function test_speechRateAndSpeakerSwitch() {
            var f = home.openForm(ProjectMainController.Record)
            waitForRendering(f)
            var slider = findChild(f, "rateSlider")
            compare(slider.from, 0.05)
            compare(slider.to, 1.0)
            slider.forceActiveFocus()
            for (var i = 0; i < 30; ++i)
                keyClick(Qt.Key_Left)
            fuzzyCompare(f.speechRate, 0.05, 1e-9, "not below 0.05")
            for (var j = 0; j < 30; ++j)
                keyClick(Qt.Key_Right)
            fuzzyCompare(f.speechRate, 1.0, 1e-9, "not above 1.0")
            var sw = findChild(f, "speakerSwitch")
            mouseClick(sw)
            compare(f.showSpeaker, true)
            mouseClick(sw)
            compare(f.showSpeaker, false)
            f.showSpeaker = true
            verify(sw.checked, "the switch still follows the form")
        }
    }
}
