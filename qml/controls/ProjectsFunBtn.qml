import QtQuick 2.9


SimpleButton {
    vPadding: 5
    hPadding: 5
    fontSize: FONTSIZE_DEF
    iconWidth: 15
    iconSpacing: 5
    color: "transparent"
    border.color: hovered ? "#02BAFF" : "transparent"
    textColor: TEXTCOLOR_MAIN
    radius: 4
    canFocus: false
}
