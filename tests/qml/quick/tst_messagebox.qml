import QtQuick 2.9
import QtTest 1.2
import "qrc:/"

Item {
    id: winroot
    width: 800
    height: 600

    Component {
        id: msgbox
        MessageBox { }
    }

    TestCase {
        name: "MessageBox"
        when: windowShown

        property var calls: []
        function record(name) { return function() { calls = calls.concat([name]) } }

        function init() { calls = [] }

        function openBox() {
            var box = msgbox.createObject(winroot)
            verify(box)
            return box
        }

        function watchDestroyed(box) {
            var state = { gone: false }
            box.Component.destruction.connect(function() { state.gone = true })
            return state
        }

        function shownButtons(box) {
            var names = []
            var all = ["msgOk", "msgCancel", "msgYes", "msgNo"]
            for (var i = 0; i < all.length; ++i) {
                if (findChild(box, all[i]).visible)
                    names.push(all[i])
            }
            return names
        }

        function test_kinds_data() {
            return [
                { tag: "information", fn: "information", buttons: ["msgOk"], icon: "qrc:/qrc/icon_alert.png" },
                { tag: "suc", fn: "suc", buttons: ["msgOk"], icon: "qrc:/qrc/icon_suc.png" },
                { tag: "question", fn: "question", buttons: ["msgYes", "msgNo"], icon: "qrc:/qrc/icon_question.png" },
                { tag: "critical", fn: "critical", buttons: ["msgOk"], icon: "qrc:/qrc/icon_error.png" },
                { tag: "warning", fn: "warning", buttons: ["msgOk"], icon: "qrc:/qrc/icon_warning.png" }
            ]
        }

        function test_kinds(data) {
            var box = openBox()
            box[data.fn]("", "body")
            compare(shownButtons(box), data.buttons)
            compare(findChild(box, "msgIcon").source.toString(), data.icon)
            verify(box.activeFocus, "the box takes the keyboard focus")
            box.close()
        }

        function test_iconKinds_data() {
            return [
                { tag: "unknown kind shows the alert", icon: 77, src: "", shown: "qrc:/qrc/icon_alert.png" },
                { tag: "iconSrc replaces the kind", icon: 4, src: "qrc:/qrc/icon_suc.png", shown: "qrc:/qrc/icon_suc.png" }
            ]
        }

        function test_iconKinds(data) {
            var box = openBox()
            box.icon = data.icon
            box.iconSrc = data.src
            compare(findChild(box, "msgIcon").source.toString(), data.shown)
            box.close()
        }

        function test_texts_data() {
            return [
                { tag: "body alone", fn: "information", title: "", body: "Saved.", text: "Saved." },
                { tag: "title in bold", fn: "warning", title: "Note", body: "Careful", text: "<b>Note</b><br/><br/>Careful" },
                { tag: "information keeps its link", fn: "information", title: "", body: "See <a href=\"https://x.invalid\">Here</a>",
                  text: "See <a href=\"https://x.invalid\">Here</a>" },
                { tag: "critical: product and version above the escaped error", fn: "critical", title: "", body: "disk full",
                  text: "<b>Sonavert Quendix for Mac v3.1.8</b><br/><br/>An Error Occurred. <br/><br/>disk full" },
                { tag: "critical: markup in the error shows as text", fn: "critical", title: "", body: "<b>x</b> & \"y\"",
                  text: "<b>Sonavert Quendix for Mac v3.1.8</b><br/><br/>An Error Occurred. <br/><br/>&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;" }
            ]
        }

        function test_texts(data) {
            var box = openBox()
            box[data.fn](data.title, data.body)
            compare(box.text, data.text)
            box.close()
        }

        function test_keys_data() {
            return [
                { tag: "Return on a question calls yes", fn: "question", key: Qt.Key_Return, calls: ["yes"] },
                { tag: "Escape on a question calls no", fn: "question", key: Qt.Key_Escape, calls: ["no"] },
                { tag: "Escape on a question without no only closes", fn: "questionNoNo", key: Qt.Key_Escape, calls: [] },
                { tag: "Return on information calls ok", fn: "information", key: Qt.Key_Return, calls: ["ok"] },
                { tag: "Escape on information only closes", fn: "information", key: Qt.Key_Escape, calls: [] }
            ]
        }

        function test_keys(data) {
            var box = openBox()
            var state = watchDestroyed(box)
            if (data.fn === "question")
                box.question("", "Sure?", record("yes"), record("no"))
            else if (data.fn === "questionNoNo")
                box.question("", "Sure?", record("yes"))
            else
                box.information("", "Done", record("ok"))
            keyClick(data.key)
            compare(calls, data.calls)
            tryVerify(function() { return state.gone }, 1000, "the box closes itself")
        }

        function test_buttons_data() {
            return [
                { tag: "Yes", button: "msgYes", calls: ["yes"] },
                { tag: "NO", button: "msgNo", calls: ["no"] }
            ]
        }

        function test_buttons(data) {
            var box = openBox()
            var state = watchDestroyed(box)
            box.question("", "Sure?", record("yes"), record("no"))
            var b = findChild(box, data.button)
            waitForRendering(box)
            mouseClick(b, 5, 5)
            compare(calls, data.calls)
            tryVerify(function() { return state.gone }, 1000)
        }

        function test_okText() {
            var box = openBox()
            compare(box.okText, "OK")
            box.okText = "Retry"
            box.information("", "x")
            compare(findChild(box, "msgOk").text, "Retry")
            box.close()
        }
    }
}
