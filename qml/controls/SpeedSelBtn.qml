import QtQuick 2.9


SimpleButton {
    vPadding: 2
    hPadding: 2
    fontSize: FONTSIZE_SUB
    iconWidth: 16
    iconSpacing: 5
    color: "transparent"
    border.color: "transparent"
    textColor: "#02BAFF"
    radius: 0
    fontBold: true
    canFocus: false
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
}
