import QtQuick 2.9
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/"

Item {
    id: top
    width: 200
    height: 200

    CustomWin {
        id: geometryOnly
        visible: false
    }

    Component {
        id: winComp
        Window {
            id: w
            property alias frame: f
            x: 100
            y: 100
            width: 1100
            height: 700
            minimumWidth: 1024
            minimumHeight: 650
            flags: Qt.Window | Qt.FramelessWindowHint
            color: "transparent"
            visible: true

            CustomWin {
                id: f
                win: w
                contentItem: Rectangle {
                    anchors.fill: parent
                    anchors.margins: -9
                    radius: 10
                    color: "#FBFBFE"
                }
            }
        }
    }

    TestCase {
        name: "CustomWin"
        when: windowShown

        function makeWindow() {
            var w = createTemporaryObject(winComp, top)
            verify(w)
            tryVerify(function() { return w.active || w.visible }, 2000)
            waitForRendering(w.contentItem)
            return w
        }

        function test_resizeArithmetic_data() {
            var g = { "x": 100, "y": 50, "width": 1100, "height": 700 }
            return [
                { tag: "left, out", g: g, dx: -50, dy: 0, dirX: -1, dirY: 0, x: 50, y: 50, w: 1150, h: 700 },
                { tag: "left, in past the minimum keeps the right edge", g: g, dx: 200, dy: 0, dirX: -1, dirY: 0, x: 176, y: 50, w: 1024, h: 700 },
                { tag: "right, in past the minimum keeps the left edge", g: g, dx: -200, dy: 0, dirX: 1, dirY: 0, x: 100, y: 50, w: 1024, h: 700 },
                { tag: "right, out", g: g, dx: 30, dy: 99, dirX: 1, dirY: 0, x: 100, y: 50, w: 1130, h: 700 },
                { tag: "top, down past the minimum keeps the bottom edge", g: g, dx: 0, dy: 300, dirX: 0, dirY: -1, x: 100, y: 100, w: 1100, h: 650 },
                { tag: "top, up", g: g, dx: 0, dy: -20, dirX: 0, dirY: -1, x: 100, y: 30, w: 1100, h: 720 },
                { tag: "bottom, up past the minimum", g: g, dx: 0, dy: -80, dirX: 0, dirY: 1, x: 100, y: 50, w: 1100, h: 650 },
                { tag: "left-top corner, both past the minimum", g: g, dx: 500, dy: 500, dirX: -1, dirY: -1, x: 176, y: 100, w: 1024, h: 650 },
                { tag: "right-bottom corner, out", g: g, dx: 10, dy: 20, dirX: 1, dirY: 1, x: 100, y: 50, w: 1110, h: 720 }
            ]
        }

        function test_resizeArithmetic(data) {
            var r = geometryOnly.resizedGeometry(data.g, 1024, 650, data.dx, data.dy, data.dirX, data.dirY)
            compare(r.x, data.x, "x")
            compare(r.y, data.y, "y")
            compare(r.width, data.w, "width")
            compare(r.height, data.h, "height")
        }

        // Dragging the left handle to the right beyond the minimum: 1024 wide, right edge unmoved.
        function test_dragLeftHandle() {
            var w = makeWindow()
            var right = w.x + w.width
            var handle = findChild(w.frame, "handle_left")
            verify(handle)
            verify(handle.visible)
            mousePress(handle, 2, 50)
            mouseMove(handle, 202, 50)
            mouseRelease(handle, 202, 50)
            tryCompare(w, "width", 1024)
            tryCompare(w, "x", right - 1024)
        }

        function test_dragBottomRightHandle() {
            var w = makeWindow()
            var handle = findChild(w.frame, "handle_rightBottom")
            mousePress(handle, 2, 2)
            mouseMove(handle, 42, 32)
            mouseRelease(handle, 42, 32)
            tryCompare(w, "width", 1140)
            tryCompare(w, "height", 730)
            compare(w.x, 100)
            compare(w.y, 100)
        }

        function test_dragMovesTheWindow() {
            var w = makeWindow()
            mousePress(w.frame, 300, 30)
            mouseMove(w.frame, 340, 60)
            mouseRelease(w.frame, 340, 60)
            tryCompare(w, "x", 140)
            tryCompare(w, "y", 130)
        }

        function test_doubleClickMaximisesOnlyNearTheTop_data() {
            return [
                { tag: "top 50 pixels", y: 30, maximised: true },
                { tag: "below the top 50 pixels", y: 80, maximised: false }
            ]
        }

        function test_doubleClickMaximisesOnlyNearTheTop(data) {
            var w = makeWindow()
            mouseDoubleClickSequence(w.frame, 400, data.y)
            if (data.maximised) {
                tryCompare(w, "visibility", Window.Maximized)
                verify(w.frame.isMax)
                verify(!findChild(w.frame, "resizeHandles").visible, "no resize handles while maximised")
                verify(!findChild(w.frame, "frameShadow").visible, "no shadow while maximised")
                w.frame.toggleMax()
                tryCompare(w, "visibility", Window.Windowed)
                verify(findChild(w.frame, "resizeHandles").visible)
                verify(findChild(w.frame, "frameShadow").visible)
            } else {
                wait(50)
                compare(w.visibility, Window.Windowed)
            }
        }
    }
}
