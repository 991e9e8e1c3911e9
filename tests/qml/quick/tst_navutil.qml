import QtQuick 2.9
import QtTest 1.2
import "qrc:/"

Item {
    id: top
    width: 600
    height: 400

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    QtObject {
        id: logger
        property var entries: []
        function add(s) { entries = entries.concat([s]) }
    }

    TestCase {
        name: "NavUtil"
        when: windowShown

        function page(f) { return Qt.resolvedUrl("data/" + f) }

        function init() {
            while (navUtil.stack.length > 0)
                navUtil.pop()
            navUtil.currentSource = ""
            logger.entries = []
            wait(0)
        }

        function test_firstNavPushesOneLoader() {
            compare(navUtil.stack.length, 0)
            navUtil.nav(page("PlainPage.qml"), { "label": "first" })
            compare(navUtil.stack.length, 1)
            compare(navUtil.top().item.label, "first")
            compare(navUtil.currentSource, page("PlainPage.qml"))
            navUtil.nav(page("PlainPage.qml"))
            compare(navUtil.stack.length, 1, "ordinary navigation replaces the page")
            compare(navUtil.top().item.label, "")
        }

        function test_leaveHook_data() {
            return [
                { tag: "no: the page stays", allow: false },
                { tag: "yes: the next page comes", allow: true }
            ]
        }

        function test_leaveHook(data) {
            navUtil.nav(page("HookPage.qml"), { "allow": data.allow, "log": logger })
            var hook = navUtil.top().item
            navUtil.nav(page("PlainPage.qml"), { "label": "next" })
            compare(logger.entries, ["hook"])
            if (data.allow) {
                compare(navUtil.top().item.objectName, "plainPage")
                compare(navUtil.currentSource, page("PlainPage.qml"))
            } else {
                verify(navUtil.top().item === hook)
                compare(hook.asked, 1)
                compare(navUtil.currentSource, page("HookPage.qml"))
            }
        }

        function test_navTodoWithoutHookRunsAtOnce() {
            var ran = 0
            navUtil.navTodo(function() { ++ran })
            compare(ran, 1, "empty stack")
            navUtil.nav(page("PlainPage.qml"))
            navUtil.navTodo(function() { ++ran })
            compare(ran, 2)
        }

        function test_pushKeepsThePageBeneath() {
            navUtil.nav(page("PlainPage.qml"), { "label": "beneath" })
            var beneath = navUtil.top()
            var l = navUtil.push()
            l.setSource(page("PlainPage.qml"), { "label": "above" })
            compare(navUtil.stack.length, 2)
            verify(!beneath.visible)
            compare(beneath.item.label, "beneath")
            navUtil.pop()
            compare(navUtil.stack.length, 1)
            verify(beneath.visible)
            compare(navUtil.currentSource, page("PlainPage.qml"), "pop leaves currentSource")
        }

        // A pushed page that pops itself and hands on: the page beneath is asked in turn.
        function test_chainedNavTodo_data() {
            return [
                { tag: "beneath agrees", allow: true },
                { tag: "beneath refuses", allow: false }
            ]
        }

        function test_chainedNavTodo(data) {
            navUtil.nav(page("HookPage.qml"), { "allow": data.allow, "log": logger })
            var beneath = navUtil.top()
            navUtil.push().setSource(page("ChainPage.qml"), { "log": logger })
            compare(navUtil.stack.length, 2)
            navUtil.nav(page("PlainPage.qml"), { "label": "after" })
            compare(logger.entries, ["chain", "hook"])
            compare(navUtil.stack.length, 1)
            verify(navUtil.top() === beneath)
            verify(beneath.visible)
            if (data.allow) {
                compare(navUtil.top().item.label, "after")
                compare(navUtil.currentSource, page("PlainPage.qml"))
            } else {
                compare(navUtil.top().item.objectName, "hookPage")
                compare(navUtil.currentSource, page("HookPage.qml"))
            }
        }
    }
}
