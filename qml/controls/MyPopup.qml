import QtQuick 2.9
import QtGraphicalEffects 1.0

// A modal box above everything in its parent; the top 30 pixels drag it around.
Item {
    id: root

    property int popContentImplicitWidth: 520
    property size winSize: Qt.size(0, 0)
    property var win: parent
    property Item contentItem: null
    readonly property alias contentArea: area

    anchors.fill: parent
    z: 999

    function placeContent() {
        if (!contentItem)
            return
        contentItem.parent = holder
        if (winSize.height > 0) {
            contentItem.anchors.fill = holder
            contentItem.anchors.margins = 40
        }
    }

    onContentItemChanged: placeContent()
    Component.onCompleted: placeContent()

    // Nothing beneath can be clicked or hovered while the popup is open.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Item {
        id: area
        width: root.winSize.width > 0 ? root.winSize.width : root.popContentImplicitWidth
        height: root.winSize.height > 0 ? root.winSize.height
                                        : (root.contentItem ? root.contentItem.height : 0)
        x: (root.width - width) / 2
        y: (root.height - height) / 2

        Rectangle {
            id: back
            anchors.fill: parent
            anchors.margins: 10
            radius: 10
            color: "white"
            visible: false
        }

        DropShadow {
            anchors.fill: back
            source: back
            samples: 20
            color: "gray"
            transparentBorder: true
        }

        MouseArea {
            width: parent.width
            height: 30
            drag.target: area
            drag.threshold: 0
        }

        Item {
            id: holder
            anchors.fill: parent
        }
    }
}
