import QtQuick 2.9

// A separator.
Canvas {
    id: root

    property color color: "#E9ECEF"

    height: 1
    onVisibleChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = root.color
        ctx.fillRect(0, 0, width, height)
    }
}
