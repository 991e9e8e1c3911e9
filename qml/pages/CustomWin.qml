import QtQuick 2.9
import QtQuick.Window 2.15
import QtGraphicalEffects 1.0

// The frame of a frameless window: shadow, move by dragging, resize handles, double-click maximise.
Item {
    id: root

    property var win: null
    property int enableSize: 5
    property int shadowRadius: 10
    property bool canResize: true
    property int headerHeight: 50
    property Item contentItem: null
    readonly property bool isMax: win !== null && win.visibility === Window.Maximized
    readonly property bool isFull: win !== null && win.visibility === Window.FullScreen
    property bool dragPressed: false
    property point pressPoint: Qt.point(0, 0)
    property point lastPoint: Qt.point(0, 0)
    property bool systemMoving: false

    anchors.fill: parent

    function toggleMax() {
        if (!win)
            return
        if (isMax)
            win.showNormal()
        else
            win.showMaximized()
    }

    // The new geometry for a handle dragged by (dx, dy); dirX/dirY: -1 left/top edge, +1 right/bottom, 0 unchanged.
    // Below the minimum the size stops at the minimum and the opposite edge stays where it was.
    function resizedGeometry(g, minW, minH, dx, dy, dirX, dirY) {
        var r = { "x": g.x, "y": g.y, "width": g.width, "height": g.height }
        if (dirX !== 0) {
            var w = dirX > 0 ? g.width + dx : g.width - dx
            if (w < minW) {
                if (dirX < 0)
                    r.x = g.x + (g.width - minW)
                r.width = minW
            } else {
                r.width = w
                if (dirX < 0)
                    r.x = g.x + dx
            }
        }
        if (dirY !== 0) {
            var h = dirY > 0 ? g.height + dy : g.height - dy
            if (h < minH) {
                if (dirY < 0)
                    r.y = g.y + (g.height - minH)
                r.height = minH
            } else {
                r.height = h
                if (dirY < 0)
                    r.y = g.y + dy
            }
        }
        return r
    }

    function placeContent() {
        if (contentItem)
            contentItem.parent = holder
    }

    onContentItemChanged: placeContent()
    Component.onCompleted: placeContent()

    // Presses that no child takes move the window.
    MouseArea {
        id: moveArea
        property point startGlobal: Qt.point(0, 0)
        property point startWinPos: Qt.point(0, 0)
        property bool moveStarted: false

        anchors.fill: parent
        onPressed: {
            root.dragPressed = true
            root.systemMoving = false
            moveStarted = false
            root.pressPoint = Qt.point(mouse.x, mouse.y)
            root.lastPoint = root.pressPoint
            startGlobal = mapToGlobal(mouse.x, mouse.y)
            if (root.win)
                startWinPos = Qt.point(root.win.x, root.win.y)
        }
        onReleased: root.dragPressed = false
        onCanceled: root.dragPressed = false
        onPositionChanged: {
            if (!root.dragPressed || root.systemMoving || !root.win || root.isMax || root.isFull)
                return
            if (!moveStarted) {
                moveStarted = true
                // Let the window manager move it where it can.
                if (root.win.startSystemMove()) {
                    root.systemMoving = true
                    return
                }
            }
            root.lastPoint = Qt.point(mouse.x, mouse.y)
            var p = mapToGlobal(mouse.x, mouse.y)
            root.win.x = startWinPos.x + p.x - startGlobal.x
            root.win.y = startWinPos.y + p.y - startGlobal.y
        }
        onDoubleClicked: {
            if (root.headerHeight === 0 || mouse.y < root.headerHeight)
                root.toggleMax()
        }
    }

    Rectangle {
        id: container
        anchors.fill: parent
        radius: root.shadowRadius
        color: "transparent"

        Item {
            id: holder
            anchors.fill: parent
            anchors.margins: root.isMax ? 5 : root.shadowRadius * 2

            Rectangle {
                id: shadowShape
                x: root.contentItem ? root.contentItem.x : 0
                y: root.contentItem ? root.contentItem.y : 0
                width: root.contentItem ? root.contentItem.width : holder.width
                height: root.contentItem ? root.contentItem.height : holder.height
                radius: root.contentItem && root.contentItem.radius !== undefined ? root.contentItem.radius : root.shadowRadius
                color: "white"
                visible: false
            }

            DropShadow {
                objectName: "frameShadow"
                anchors.fill: shadowShape
                source: shadowShape
                samples: 20
                color: "gray"
                transparentBorder: true
                visible: !root.isMax && root.shadowRadius !== 0
            }
        }
    }

    // Resize handles, above everything else, inset by the shadow.
    Item {
        id: handles
        objectName: "resizeHandles"
        anchors.fill: parent
        anchors.margins: root.shadowRadius
        z: 1000
        visible: !root.isMax && root.canResize

        Repeater {
            model: [
                // dirX, dirY, edges, cursor
                { "name": "leftTop", "dx": -1, "dy": -1, "edges": Qt.LeftEdge | Qt.TopEdge, "cursor": Qt.SizeFDiagCursor },
                { "name": "top", "dx": 0, "dy": -1, "edges": Qt.TopEdge, "cursor": Qt.SizeVerCursor },
                { "name": "rightTop", "dx": 1, "dy": -1, "edges": Qt.RightEdge | Qt.TopEdge, "cursor": Qt.SizeBDiagCursor },
                { "name": "right", "dx": 1, "dy": 0, "edges": Qt.RightEdge, "cursor": Qt.SizeHorCursor },
                { "name": "rightBottom", "dx": 1, "dy": 1, "edges": Qt.RightEdge | Qt.BottomEdge, "cursor": Qt.SizeFDiagCursor },
                { "name": "bottom", "dx": 0, "dy": 1, "edges": Qt.BottomEdge, "cursor": Qt.SizeVerCursor },
                { "name": "leftBottom", "dx": -1, "dy": 1, "edges": Qt.LeftEdge | Qt.BottomEdge, "cursor": Qt.SizeBDiagCursor },
                { "name": "left", "dx": -1, "dy": 0, "edges": Qt.LeftEdge, "cursor": Qt.SizeHorCursor }
            ]

            MouseArea {
                id: handle
                property var startGeom: null
                property point startPos: Qt.point(0, 0)
                property bool systemResizing: false
                readonly property int es: root.enableSize

                objectName: "handle_" + modelData.name
                hoverEnabled: true
                cursorShape: modelData.cursor
                x: modelData.dx < 0 ? 0 : (modelData.dx > 0 ? handles.width - es : es)
                y: modelData.dy < 0 ? 0 : (modelData.dy > 0 ? handles.height - es : es)
                width: modelData.dx === 0 ? Math.max(0, handles.width - 2 * es) : es
                height: modelData.dy === 0 ? Math.max(0, handles.height - 2 * es) : es

                onPressed: {
                    systemResizing = root.win !== null && root.win.startSystemResize(modelData.edges)
                    if (systemResizing || !root.win)
                        return
                    startGeom = { "x": root.win.x, "y": root.win.y, "width": root.win.width, "height": root.win.height }
                    startPos = mapToGlobal(mouse.x, mouse.y)
                }
                onPositionChanged: {
                    if (!pressed || systemResizing || !startGeom)
                        return
                    var p = mapToGlobal(mouse.x, mouse.y)
                    var g = root.resizedGeometry(startGeom, root.win.minimumWidth, root.win.minimumHeight,
                                                 p.x - startPos.x, p.y - startPos.y, modelData.dx, modelData.dy)
                    if (modelData.dx < 0)
                        root.win.x = g.x
                    if (modelData.dy < 0)
                        root.win.y = g.y
                    root.win.width = g.width
                    root.win.height = g.height
                }
                onReleased: startGeom = null
            }
        }
    }
}
