import QtQuick 2.9
import QtTest 1.2
import "qrc:/"

Item {
    id: winroot
    width: 900
    height: 700

    Component {
        id: msgbox
        MessageBox { }
    }

    NavUtil {
        id: navUtil
        anchors.fill: parent
    }

    TestCase {
        name: "ProjectsPage"
        when: windowShown

        property var page: null
        property var folders: []

        // Three fresh projects in a root of their own, then the page over them.
        function init() {
            var root = testutil.urlOf(testutil.newFolder())
            folders = []
            for (var i = 0; i < 3; ++i) {
                var url = prosmgr.createProject("P" + i, root, "en-s", 0.5, false)
                verify(url !== "", prosmgr.lastErr)
                folders.push(url.replace("file://", ""))
                // Far in the future, so these come first, in this order.
                testutil.setManifest(folders[i], "created", 4000000000 + i)
            }
            navUtil.nav("Projects.qml")
            page = navUtil.top().item
            verify(page)
            waitForRendering(page)
        }

        function cleanup() {
            testutil.releaseLock()
            for (var i = 0; i < folders.length; ++i)
                testutil.removeTree(folders[i])
            var box
            while ((box = openBox()) !== null)
                box.close()
            while (navUtil.stack.length > 0)
                navUtil.pop()
            page = null
            wait(0)
        }

        function boxText(box) {
            var t = findChild(box, "msgText")
            return t.getText(0, t.length)
        }

        function openBox() {
            for (var i = 0; i < winroot.children.length; ++i) {
                var c = winroot.children[i]
                if (c.objectName === "messageBox" && c.visible)
                    return c
            }
            return null
        }

        function model() { return page.projectsModel }
        function list() { return findChild(page, "projectsList") }
        // Rows of this test's projects, found by folder (older projects of the store are listed too).
        function rowOf(folder) {
            for (var i = 0; i < model().rowCount(); ++i) {
                var r = findChild(list(), "projectRow" + i)
                if (r && r.info.path === folder)
                    return r
            }
            return null
        }
        // Positioners place their items on the next frame; click only after it.
        function click(item) {
            wait(30)
            mouseClick(item)
        }

        function clickCheck(row) {
            wait(30)
            mouseMove(row, row.width / 2, row.height / 2)
            var check = findChild(row, "rowCheck")
            verify(check.visible, "the check box shows on hover")
            click(check)
        }

        function test_newestFirstAndTools() {
            var r0 = findChild(list(), "projectRow0")
            compare(r0.info.path, folders[2])
            compare(findChild(r0, "rowName").text, "P2")
            verify(!findChild(page, "selectAll").visible)
            verify(!findChild(page, "exportBtn").enabled)
            verify(!findChild(page, "deleteBtn").enabled)
            verify(findChild(page, "importBtn").enabled)
            verify(!findChild(r0, "rowCheck").visible)
        }

        function test_selectAll() {
            var n = model().rowCount()
            for (var i = 0; i < n; ++i)
                clickCheck(findChild(list(), "projectRow" + i))
            var all = findChild(page, "selectAll")
            verify(all.visible)
            verify(all.checked, "every row checked by hand")
            verify(findChild(page, "exportBtn").enabled)
            verify(findChild(page, "deleteBtn").enabled)
            click(all)
            compare(model().checkedCount, 0)
            verify(!all.visible)
            mouseMove(page, 5, 5) // off the rows
            for (i = 0; i < n; ++i)
                verify(!findChild(findChild(list(), "projectRow" + i), "rowCheck").checked)

            // Checking one and then select-all checks every row.
            clickCheck(rowOf(folders[0]))
            verify(!all.checked)
            click(all)
            compare(model().checkedCount, n)
            for (i = 0; i < n; ++i)
                verify(findChild(findChild(list(), "projectRow" + i), "rowCheck").checked)
        }

        function test_deleteSelected_data() {
            return [
                { tag: "no: nothing changes", yes: false },
                { tag: "yes: only the checked folder goes", yes: true }
            ]
        }

        function test_deleteSelected(data) {
            var n = model().rowCount()
            clickCheck(rowOf(folders[1]))
            click(findChild(page, "deleteBtn"))
            compare(boxText(openBox()), "Are you sure you want to delete the selected projects?")
            click(findChild(openBox(), data.yes ? "msgYes" : "msgNo"))
            wait(0)
            compare(model().rowCount(), data.yes ? n - 1 : n)
            compare(testutil.exists(folders[1]), !data.yes)
            tryVerify(function() { return (rowOf(folders[1]) === null) === data.yes }, 2000, "the row follows its folder")
            verify(testutil.exists(folders[0]))
            verify(testutil.exists(folders[2]))
            compare(model().checkedCount, data.yes ? 0 : 1)
        }

        function test_rowMenuDelete() {
            var row = rowOf(folders[2])
            mouseMove(row, row.width / 2, row.height / 2)
            var menu = row.openMenu()
            verify(menu.visible)
            click(findChild(menu.contentItem, "rowMenuDelete"))
            compare(boxText(openBox()), "Comfirm to delete?")
            click(findChild(openBox(), "msgYes"))
            wait(0)
            verify(!testutil.exists(folders[2]))
            verify(testutil.exists(folders[1]))
            tryVerify(function() { return rowOf(folders[2]) === null }, 2000, "the row is gone")
        }

        // Another instance has folders[1] open: its delete is refused, the others go.
        function test_deleteRefusedWhileOpenElsewhere_data() {
            return [
                { tag: "row menu", bulk: false },
                { tag: "bulk: the others are deleted", bulk: true }
            ]
        }

        function test_deleteRefusedWhileOpenElsewhere(data) {
            verify(testutil.holdLock(folders[1]))
            var n = model().rowCount()
            if (data.bulk) {
                clickCheck(rowOf(folders[0]))
                clickCheck(rowOf(folders[1]))
                click(findChild(page, "deleteBtn"))
            } else {
                var row = rowOf(folders[1])
                mouseMove(row, row.width / 2, row.height / 2)
                click(findChild(row.openMenu().contentItem, "rowMenuDelete"))
            }
            click(findChild(openBox(), "msgYes"))
            wait(0)
            var box = openBox()
            verify(box, "the refusal is shown")
            compare(boxText(box), "The project " + folders[1] + " is open in another window.")
            compare(testutil.entries(folders[1]).indexOf("manifest") >= 0, true, "nothing of it is deleted")
            verify(rowOf(folders[1]) !== null)
            compare(testutil.exists(folders[0]), !data.bulk)
            compare(model().rowCount(), data.bulk ? n - 1 : n)
            compare(model().checkedCount, data.bulk ? 1 : 0, "the refused one stays checked")
            if (data.bulk) {
                waitForRendering(winroot)
                verify(testutil.saveShot(box, "projects-delete-refused.png"))
            }
            click(findChild(box, "msgOk"))
            compare(openBox(), null)
        }

        // The row menu is gone once the question shows, so Escape reaches the question, and
        // every answer closes it.
        function test_deleteQuestionCanBeDismissed_data() {
            return [
                { tag: "Escape", key: true, answer: "" },
                { tag: "NO", key: false, answer: "msgNo" },
                { tag: "Yes", key: false, answer: "msgYes" }
            ]
        }

        function test_deleteQuestionCanBeDismissed(data) {
            var row = rowOf(folders[2])
            mouseMove(row, row.width / 2, row.height / 2)
            var menu = row.openMenu()
            click(findChild(menu.contentItem, "rowMenuDelete"))
            wait(0)
            verify(openBox(), "the question")
            verify(!menu || !menu.visible, "the row menu closed")
            if (data.key) {
                keyClick(Qt.Key_Escape)
            } else {
                click(findChild(openBox(), data.answer))
            }
            wait(0)
            compare(openBox(), null, "the question is gone")
            compare(testutil.exists(folders[2]), data.answer !== "msgYes")
        }

        function test_importFailure() {
            var empty = testutil.newFolder()
            var n = model().rowCount()
            page.importFolder(testutil.urlOf(empty))
            var box = openBox()
            verify(box, "the critical box")
            compare(box.icon, box.iconError)
            verify(boxText(box).indexOf(empty + "/manifest not exists.") >= 0,
                   boxText(box))
            compare(model().rowCount(), n)
        }

        function test_importListedFolderSaysNothing() {
            var n = model().rowCount()
            page.importFolder(testutil.urlOf(folders[0]))
            compare(openBox(), null)
            compare(model().rowCount(), n)
        }

        function exportForms() {
            var out = []
            for (var i = 0; i < winroot.children.length; ++i)
                if (winroot.children[i].objectName === "exportSetting")
                    out.push(winroot.children[i])
            return out
        }

        function test_exportOpensTheSettings_data() {
            return [
                { tag: "Export button: the checked projects", menu: false },
                { tag: "row menu: that project", menu: true }
            ]
        }

        function test_exportOpensTheSettings(data) {
            var expected
            if (data.menu) {
                var row = rowOf(folders[1])
                mouseMove(row, row.width / 2, row.height / 2)
                var menu = row.openMenu()
                click(findChild(menu.contentItem, "rowMenuExport"))
                expected = [testutil.urlOf(folders[1])]
            } else {
                clickCheck(rowOf(folders[0]))
                clickCheck(rowOf(folders[2]))
                click(findChild(page, "exportBtn"))
                expected = [testutil.urlOf(folders[0]), testutil.urlOf(folders[2])]
            }
            var forms = exportForms()
            compare(forms.length, 1)
            var urls = []
            for (var i = 0; i < forms[0].projectUrls.length; ++i)
                urls.push(String(forms[0].projectUrls[i]))
            compare(urls.sort(), expected.sort())
            verify(!forms[0].visible, "the folder is asked first")
            forms[0].destroy()
            wait(0)
        }

        function test_unfinishedRowIsGray() {
            testutil.setManifest(folders[1], "convert", "file:///m/a.mp3")
            testutil.setManifest(folders[1], "convert_status", 0)
            navUtil.nav("Projects.qml")
            page = navUtil.top().item
            waitForRendering(page)
            verify(Qt.colorEqual(findChild(rowOf(folders[1]), "rowName").color, "gray"))
            verify(Qt.colorEqual(findChild(rowOf(folders[1]), "rowPath").color, "gray"))
            verify(Qt.colorEqual(findChild(rowOf(folders[0]), "rowName").color, "#333333"))
        }
    }
}
