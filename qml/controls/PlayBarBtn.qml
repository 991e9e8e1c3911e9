import QtQuick 2.9
import QtQuick.Controls 2.2

SimpleButton {
    vPadding: 0
    hPadding: 0
    fontSize: FONTSIZE_SUB
    iconWidth: 10
    iconSpacing: 5
    color: "#02BAFF"
    border.color: "#02BAFF"
    textColor: "white"
    radius: 0
    property string tooltip: ""
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
}
