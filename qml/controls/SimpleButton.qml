import QtQuick 2.9

// The standard button: sized by its content unless fixWidth/fixHeight are given.
Rectangle {
    id: root

    property string text: ""
    property int fontSize: FONTSIZE_DEF
    property color textColor: "#FFFFFF"
    property int vPadding: 10
    property int hPadding: 20
    property int fixWidth: 0
    property int fixHeight: 0
    property bool fontBold: false
    property url iconSource: ""
    property int iconWidth: 16
    property int iconSpacing: 5
    property bool hovered: mouseLoader.item !== null && mouseLoader.item.containsMouse
    property bool canFocus: true
    property bool propagateComposedEvents: false
    readonly property bool hasIcon: iconSource.toString() !== ""
    readonly property alias textItem: label

    signal pressed(var mouse)

    color: "#02BAFF"
    border.color: "#02BAFF"
    border.width: 1
    radius: 4
    opacity: !enabled ? 0.6 : (hovered ? 0.8 : 1)
    implicitWidth: fixWidth > 0 ? fixWidth : row.implicitWidth + 2 * hPadding
    implicitHeight: fixHeight > 0 ? fixHeight : row.implicitHeight + 2 * vPadding

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.iconSpacing

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: root.iconWidth
            height: root.iconWidth
            sourceSize.width: root.iconWidth * 2
            fillMode: Image.PreserveAspectFit
            visible: root.hasIcon
            source: root.iconSource
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            text: root.text
            textFormat: Text.PlainText
            width: root.fixWidth > 0
                   ? Math.max(0, root.fixWidth - 2 * root.hPadding - (root.hasIcon ? root.iconSpacing + root.iconWidth : 0))
                   : implicitWidth
            height: root.fixHeight > 0 ? Math.max(0, root.fixHeight - 2 * root.vPadding) : implicitHeight
            color: root.textColor
            font.family: FONTFAMILY_MAIN
            font.pixelSize: root.fontSize
            font.bold: root.fontBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    // A disabled button has no mouse area at all: no reaction, no cursor.
    Loader {
        id: mouseLoader
        anchors.fill: parent
        active: root.enabled
        sourceComponent: MouseArea {
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: {
                if (root.canFocus)
                    root.forceActiveFocus()
                mouse.accepted = !root.propagateComposedEvents
                root.pressed(mouse)
            }
        }
    }
}
