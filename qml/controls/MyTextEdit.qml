import QtQuick 2.9

// With maxWidth set, as wide as its longest line (plus 10), between minWidth and maxWidth.
TextEdit {
    id: root

    property real maxWidth: 0
    property real minWidth: 0
    readonly property string longestLine: {
        var unused = root.text
        var lines = getText(0, length).split("\u2028")
        var best = ""
        for (var i = 0; i < lines.length; ++i) {
            if (lines[i].length > best.length)
                best = lines[i]
        }
        return best
    }

    width: maxWidth > 0 ? Math.max(minWidth, Math.min(metrics.advanceWidth, maxWidth)) + 10 : implicitWidth
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    selectByKeyboard: true

    TextMetrics {
        id: metrics
        font: root.font
        text: root.longestLine
    }

}
