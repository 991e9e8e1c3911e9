import QtQuick 2.9
import QtQuick.Window 2.2
import QtTest 1.2
import CommentItemModel 1.0
import InitablesThread 1.0
import "qrc:/"

// The panel over the real comment model of a real, initialised project.
Item {
    id: winroot
    width: 1000
    height: 800

    CommentItemModel { id: commentItemModel }

    InitablesThread { id: tdInits }

    // What the project page offers the panel.
    Item {
        id: mainframe
        property int shown: 0
        property var segs: []
        signal gotoSeg(int segId)
        signal gotoCItem(int cid)
        function showRight() { ++shown }
        onGotoSeg: segs.push(segId)
    }

    Component {
        id: panelComp
        ConversationTakeaways { width: 400; height: 800 }
    }

    SignalSpy { id: initSpy; target: tdInits; signalName: "initFinished" }

    TestCase {
        name: "ConversationTakeaways"
        when: windowShown

        function initTestCase() {
            var url = prosmgr.createProject("panel", prosmgr.defaultRootUrl(), "en-s", 0.5, false)
            verify(url !== "", prosmgr.lastErr)
            verify(prosmgr.enterProject(url))
            tdInits.inits = [prosmgr.cp, commentItemModel]
            tdInits.start()
            initSpy.wait(20000)
            verify(initSpy.signalArguments[0][0], initSpy.signalArguments[0][1])
        }

        function init() {
            mainframe.shown = 0
            mainframe.segs = []
            // Keys go to the focus window; a dialog opened by an earlier test
            // may still hold it.
            var w = winroot.Window.window
            w.requestActivate()
            tryVerify(function() { return w.active })
        }

        // A new comment hands its reply field the focus a moment later; served in the test that
        // made it, it never lands in the next test's typing.
        function cleanup() {
            tryVerify(function() { return commentItemModel.focusInputCItemId === -1 }, 2000,
                      "the new comment's focus request was served")
        }

        function delegateAt(panel, row) {
            panel.list.currentIndex = row
            panel.list.positionViewAtIndex(row, ListView.Beginning)
            return panel.list.currentItem
        }

        function test_sendTrimsAndIgnoresBlanks() {
            var panel = createTemporaryObject(panelComp, winroot)
            var cid = commentItemModel.addHighlight(11, "a passage")
            verify(cid > 0)
            waitForRendering(panel)
            var item = delegateAt(panel, commentItemModel.idxFromCItemId(cid))
            compare(findChild(item, "itemText").text, "a passage")
            var field = item.replyField
            compare(item.d.replies, undefined, "no replies before the first one")

            mouseClick(field)
            // A click during the list's settling can land beside the field.
            if (!field.activeFocus)
                field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus })
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            compare(field.text, "  ", "the blanks were typed")
            mouseClick(findChild(item, "sendBtn"))
            compare(field.text, "  ", "blanks stay in the field")
            compare(item.d.replies, undefined, "nothing sent")

            field.text = "  first words  "
            // The send button may have taken the focus; Return must reach the field.
            field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus })
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            tryVerify(function() { return item.d.replies !== undefined && item.d.replies.length === 1 })
            compare(item.d.replies[0].text, "first words")
            var reply = findChild(item, "replyText")
            verify(reply.text.match(/^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d\nfirst words$/), reply.text)
        }

        function test_replyMenuShowsOnHoverAndDeletes() {
            var panel = createTemporaryObject(panelComp, winroot)
            var cid = commentItemModel.addComment(12, "about this")
            var row = commentItemModel.idxFromCItemId(cid)
            commentItemModel.addReply(row, "one")
            commentItemModel.addReply(row, "<b>two</b>")
            waitForRendering(panel)
            var item = delegateAt(panel, row)
            tryVerify(function() { return item.d.replies.length === 2 })
            var btn = findChild(item, "replyMenuBtn")
            verify(!btn.visible, "hidden until the pointer is over the reply")
            var replyText = findChild(item, "replyText")
            compare(replyText.textFormat, Text.PlainText)
            mouseMove(replyText, 5, 5)
            tryVerify(function() { return btn.visible })
            mouseClick(btn)
            var del = null
            tryVerify(function() { del = findChild(btn, "deleteReplyBtn"); return del !== null && del.visible })
            mouseClick(del)
            tryVerify(function() { return item.d.replies.length === 1 })
            compare(item.d.replies[0].text, "<b>two</b>")
        }

        function test_deleteItem() {
            var panel = createTemporaryObject(panelComp, winroot)
            var cid = commentItemModel.addHighlight(13, "gone soon")
            var before = commentItemModel.rowCount()
            var spy = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: 'highlightDeleted' }", winroot)
            spy.target = commentItemModel
            waitForRendering(panel)
            var item = delegateAt(panel, commentItemModel.idxFromCItemId(cid))
            var btn = findChild(item, "itemMenuBtn")
            mouseClick(btn)
            var del = null
            tryVerify(function() { del = findChild(btn, "deleteItemBtn"); return del !== null && del.visible })
            mouseClick(del)
            compare(commentItemModel.rowCount(), before - 1)
            compare(commentItemModel.idxFromCItemId(cid), -1)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 13)
            compare(spy.signalArguments[0][1], cid)
        }

        function test_newCommentTakesTheFocus() {
            var panel = createTemporaryObject(panelComp, winroot)
            waitForRendering(panel)
            var cid = commentItemModel.addComment(14, "needs a word")
            mainframe.gotoCItem(cid)
            compare(mainframe.shown, 1)
            compare(panel.list.currentIndex, 0)
            var item = panel.list.currentItem
            verify(!item.replyField.activeFocus)
            tryVerify(function() { return item.replyField.activeFocus }, 2000, "the reply field takes the focus")
            compare(commentItemModel.focusInputCItemId, -1)
        }

        function test_gotoUnknownItemChangesNothing() {
            var panel = createTemporaryObject(panelComp, winroot)
            commentItemModel.addHighlight(15, "something")
            waitForRendering(panel)
            panel.list.currentIndex = 0
            mainframe.gotoCItem(987654)
            compare(mainframe.shown, 0)
            compare(panel.list.currentIndex, 0)
        }

        function test_clickGoesToTheSegment() {
            var panel = createTemporaryObject(panelComp, winroot)
            var cid = commentItemModel.addHighlight(16, "click me")
            waitForRendering(panel)
            var item = delegateAt(panel, commentItemModel.idxFromCItemId(cid))
            mouseClick(findChild(item, "itemText"))
            compare(mainframe.segs, [16])
        }
    }
}
