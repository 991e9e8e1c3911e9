import QtQuick 2.9
import QtTest 1.2
import "qrc:/"

// A bubble's rich text on real projects: pasted markup and pictures, a picture too large to
// decode and markup nested too deep to lay out.
Item {
    id: winroot
    width: 1100
    height: 760

    Component { id: msgbox; MessageBox { } }
    Component { id: toast; MyToast { objectName: "toast"; msleep: 1000 } }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    TestCase {
        id: tc
        name: "RichText"
        when: windowShown

        property var page: null
        property var conv: null
        property var list: null
        property string proj: ""

        function openWith(name, htmls, before) {
            proj = fixture.newProject(name)
            if (before)
                before(proj)
            verify(fixture.addSegments(proj, htmls))
            navUtil.nav("MainContentFrame.qml", { "projectUrl": proj })
            page = navUtil.top().item
            tryVerify(function() { return page.mainframeItem !== null }, 20000)
            conv = findChild(page.mainframeItem, "conversations")
            list = findChild(conv, "conversationList")
        }

        function row(i) {
            list.positionViewAtIndex(i, ListView.Contain)
            return list.itemAtIndex(i)
        }

        function select(i) {
            list.currentIndex = i
            tryVerify(function() { return list.currentEditor !== null && list.currentEditor.row === row(i) })
            return list.currentEditor
        }

        function stored(i) { return fixture.storedSegments(proj)[i].html }

        function cleanup() {
            if (prosmgr.cp)
                prosmgr.cp.stop()
            navUtil.nav("Projects.qml")
        }

        function test_pasteCopiesLocalPicturesAndDropsRemoteOnes() {
            openWith("paste", ["text"])
            var outside = fixture.picture("outside.png", 60, 30)
            var e = select(0)
            e.cursorPosition = e.length
            richfixture.setClipboardHtml("<ul><li>local <img src=\"" + outside + "\"></li>"
                                         + "<li>climbing <img src=\"../outside.png\"></li>"
                                         + "<li>remote <img src=\"https://example.invalid/remote.png\"></li></ul>"
                                         + "<a href=\"https://example.invalid/page\">web</a>", "plain")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            var html = stored(0)
            var pics = html.match(/src="images\/[0-9a-f]{32}\.png"/g)
            verify(pics !== null && pics.length === 2, html)
            compare(pics[0], pics[1], "one outside file, one copy")
            verify(/<li[^>]*>/.test(html), "the list is kept: " + html)
            verify(html.indexOf("example.invalid/remote") < 0, html)
            verify(html.indexOf(fixture.tempDir) < 0 && html.indexOf("../") < 0, html)
            verify(html.indexOf("https://example.invalid/page") >= 0, html)
            var copies = richfixture.images(proj)
            compare(copies.length, 1)
            compare("src=\"images/" + copies[0] + "\"", pics[0])

            // Plain text is pasted as text: its markup characters stay characters.
            e = select(0)
            e.cursorPosition = 0
            richfixture.setClipboardHtml("", "<b>bold?</b> ")
            keyClick(Qt.Key_V, Qt.ControlModifier)
            verify(e.getText(0, e.length).indexOf("<b>bold?</b> ") === 0, e.getText(0, e.length))
            verify(stored(0).indexOf("&lt;b&gt;bold?&lt;/b&gt;") >= 0, stored(0))
        }

        function test_hugePictureAndDeepMarkupOpenQuickly() {
            var deep = "<span>".repeat(50000) + "deep words" + "</span>".repeat(50000)
            var picture = "<a href=\"images/huge.png\"><img src=\"images/huge.png\" width=\"200\" height=\"200\"/></a>"
            verify(richfixture.resetPeakMemory())
            var started = Date.now()
            openWith("huge", [" a picture" + picture, deep], function(p) {
                verify(richfixture.blankPng(p + "/images/huge.png", 60000, 60000))
                started = Date.now()
            })
            var r0 = row(0), r1 = row(1)
            verify(r0 !== null && r1 !== null)
            waitForRendering(conv)
            var took = Date.now() - started
            verify(took < 8000, "opened in " + took + " ms")
            var peak = richfixture.peakMemoryMb()
            verify(peak > 0 && peak < 400, "peak " + peak + " MB")
            compare(r1.editor.getText(0, r1.editor.length).trim(), "deep words")
            verify(r0.editor.text.indexOf("images/.thumbs/huge.png.png") >= 0, "a stand-in is shown")
            grabImage(conv).save(fixture.shotDir + "/page-huge-picture-deep-markup.png")

            // An edit of the bubble stores the picture's own address, not the stand-in's.
            var e = select(0)
            e.cursorPosition = 0
            keyClick(Qt.Key_X)
            select(1)
            tryVerify(function() { return stored(0).indexOf("x") >= 0 })
            verify(/src="images\/huge\.png"/.test(stored(0)), stored(0))
            verify(stored(0).indexOf(".thumbs") < 0, stored(0))
        }
    }
}
