import QtQuick 2.9
import QtQuick.Window 2.2

// Menu, minimise, maximise and close buttons drawn on canvases.
Row {
    id: root

    property var win: null
    property var menu: null
    property int btnWidth: 25
    property color textColor: "black"
    property int textWidth: 1
    property color hoverColor1: "#F5F5F5"
    property color hoverColor2: "#C42B1D"
    readonly property bool isMax: win !== null && win.visibility === Window.Maximized

    height: 30
    spacing: 0

    Connections {
        target: root.win
        function onVisibilityChanged() { maxBtn.requestPaint() }
    }

    Canvas {
        id: menuBtn
        objectName: "winMenuBtn"
        width: root.btnWidth
        height: root.height
        visible: root.menu !== null
        property bool hovered: menuMouse.containsMouse
        onHoveredChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (hovered) {
                ctx.fillStyle = root.hoverColor1
                ctx.fillRect(0, 0, width, height)
            }
            ctx.strokeStyle = root.textColor
            ctx.lineWidth = root.textWidth
            var w = width * 0.48
            var x0 = (width - w) / 2
            ctx.beginPath()
            for (var i = 1; i <= 3; ++i) {
                var y = Math.floor(height * 0.1) + i * Math.floor(height * 0.2)
                ctx.moveTo(x0, y)
                ctx.lineTo(x0 + w, y)
            }
            ctx.stroke()
        }
        MouseArea {
            id: menuMouse
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                if (!root.menu)
                    return
                root.menu.parent = menuBtn
                root.menu.x = menuBtn.width - root.menu.width
                root.menu.y = root.height
                root.menu.open()
            }
        }
    }

    Canvas {
        id: minBtn
        objectName: "winMinBtn"
        width: root.btnWidth
        height: root.height
        property bool hovered: minMouse.containsMouse
        onHoveredChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (hovered) {
                ctx.fillStyle = root.hoverColor1
                ctx.fillRect(0, 0, width, height)
            }
            ctx.strokeStyle = root.textColor
            ctx.lineWidth = root.textWidth
            var w = width * 0.4
            var y = (height - root.textWidth) / 2
            ctx.beginPath()
            ctx.moveTo((width - w) / 2, y)
            ctx.lineTo((width + w) / 2, y)
            ctx.stroke()
        }
        MouseArea {
            id: minMouse
            anchors.fill: parent
            hoverEnabled: true
            onPressed: if (root.win) root.win.showMinimized()
        }
    }

    Canvas {
        id: maxBtn
        objectName: "winMaxBtn"
        width: root.btnWidth
        height: root.height
        property bool hovered: maxMouse.containsMouse
        onHoveredChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (hovered) {
                ctx.fillStyle = root.hoverColor1
                ctx.fillRect(0, 0, width, height)
            }
            ctx.strokeStyle = root.textColor
            ctx.lineWidth = root.textWidth
            var s = width * 0.4
            var x0 = (width - s) / 2
            var y0 = (height - s) / 2
            ctx.beginPath()
            ctx.rect(x0, y0, s, s)
            if (root.isMax) {
                ctx.moveTo(x0 + s * 0.4, y0 - 3)
                ctx.lineTo(x0 + s + 3, y0 - 3)
                ctx.lineTo(x0 + s + 3, y0 + s * 0.6)
            }
            ctx.stroke()
        }
        MouseArea {
            id: maxMouse
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                if (!root.win)
                    return
                if (root.isMax)
                    root.win.showNormal()
                else
                    root.win.showMaximized()
            }
        }
    }

    Canvas {
        id: closeBtn
        objectName: "winCloseBtn"
        width: root.btnWidth
        height: root.height
        property bool hovered: closeMouse.containsMouse
        onHoveredChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (hovered) {
                ctx.fillStyle = root.hoverColor2
                ctx.fillRect(0, 0, width, height)
            }
            ctx.strokeStyle = hovered ? "white" : root.textColor
            ctx.lineWidth = root.textWidth
            var a = width * 0.25
            var cx = width / 2
            var cy = height / 2
            ctx.beginPath()
            ctx.moveTo(cx - a, cy - a)
            ctx.lineTo(cx + a, cy + a)
            ctx.moveTo(cx + a, cy - a)
            ctx.lineTo(cx - a, cy + a)
            ctx.stroke()
        }
        MouseArea {
            id: closeMouse
            anchors.fill: parent
            hoverEnabled: true
            onPressed: if (root.win) root.win.close()
        }
    }
}
