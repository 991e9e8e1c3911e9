import QtQuick 2.9
import QtQuick.Controls 2.2

// Joins the older exclusive group of its screen (by default the one with the id sourceGroup).
RadioButton {
    id: control

    property var exclusiveGroup: typeof sourceGroup !== "undefined" ? sourceGroup : null
    property int indicatorWidth: 16
    property color indicatorColor: "black"
    property color checkedColor: indicatorColor

    autoExclusive: exclusiveGroup === null

    function joinGroup() {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(control)
    }

    onExclusiveGroupChanged: joinGroup()
    Component.onCompleted: joinGroup()

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.indicatorWidth
        height: control.indicatorWidth
        radius: width / 2
        color: "transparent"
        border.color: control.indicatorColor

        Rectangle {
            anchors.centerIn: parent
            width: parent.width / 2
            height: parent.height / 2
            radius: width / 2
            color: control.checkedColor
            visible: control.checked
        }
    }
}
