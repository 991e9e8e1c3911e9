import QtQuick 2.9

// A rectangle whose rounded corners can be chosen one by one (fixed once complete).
Rectangle {
    id: root

    property bool radiusLeftTop: true
    property bool radiusLeftBottom: true
    property bool radiusRightTop: true
    property bool radiusRightBottom: true

    Component {
        id: cornerComp
        Rectangle {
            width: root.radius
            height: root.radius
            color: root.color
        }
    }

    Component.onCompleted: {
        if (radius === 0)
            return
        if (!radiusLeftTop)
            cornerComp.createObject(root, { "x": 0, "y": 0 })
        if (!radiusRightTop)
            cornerComp.createObject(root, { "x": Qt.binding(function() { return root.width - root.radius }), "y": 0 })
        if (!radiusLeftBottom)
            cornerComp.createObject(root, { "x": 0, "y": Qt.binding(function() { return root.height - root.radius }) })
        if (!radiusRightBottom)
            cornerComp.createObject(root, { "x": Qt.binding(function() { return root.width - root.radius }),
                                            "y": Qt.binding(function() { return root.height - root.radius }) })
    }
}
