import QtQuick 2.9


SimpleButton {
    vPadding: 2
    hPadding: 2
    fontSize: FONTSIZE_SUB
    iconWidth: 16
    iconSpacing: 5
    color: "transparent"
    border.color: "transparent"
    textColor: TEXTCOLOR_MAIN
    radius: 0
    canFocus: false
}
