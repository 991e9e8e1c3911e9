import QtQuick 2.9
import QtQuick.Controls 2.2
import VoskLangItemModel 1.0

// Choosing a project's language model, and installing the models not on the machine yet.
Popup {
    id: popup
    objectName: "langPopup"

    // The chosen language id; the opener watches it for the answer.
    property string curlang: ""
    // The program's one install manager: a dialog opened again shows the installs still running.
    property var installMgr: installmgr
    readonly property alias model1: model1

    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    VoskLangItemModel {
        id: model1
    }

    contentItem: Rectangle {
        color: "white"
        border.color: "gray"
        border.width: 1

        Column {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            TextField {
                id: search
                objectName: "langSearch"
                width: parent.width
                height: 30
                font.pixelSize: FONTSIZE_SUB
                selectByMouse: true
                placeholderText: qsTr("IDS_PRESS_ENTER_SEARCH_LANGUAGES")
                background: Rectangle {
                    color: "white"
                    border.color: "gray"
                    border.width: 1
                }
                onAccepted: model1.search(text)
            }

            Row {
                id: header
                width: parent.width
                height: 50

                Text {
                    width: 100
                    height: parent.height
                    text: qsTr("Language")
                    font.bold: true
                    font.pixelSize: FONTSIZE_DEF
                    font.family: FONTFAMILY_MAIN
                    color: TEXTCOLOR_MAIN
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                Text {
                    width: (parent.width - 100) / 2
                    height: parent.height
                    text: qsTr("Standard Accuracy")
                    font.bold: true
                    font.pixelSize: FONTSIZE_DEF
                    font.family: FONTFAMILY_MAIN
                    color: TEXTCOLOR_MAIN
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                Column {
                    width: (parent.width - 100) / 2
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        width: parent.width
                        text: qsTr("Higher Accuracy")
                        font.bold: true
                        font.pixelSize: FONTSIZE_DEF
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN
                        horizontalAlignment: Text.AlignHCenter
                    }

                    Text {
                        width: parent.width
                        text: qsTr("%1GB RAM required").arg(8)
                        font.pixelSize: FONTSIZE_SUB3
                        font.family: FONTFAMILY_MAIN
                        color: TEXTCOLOR_MAIN
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }

            Line {
                width: parent.width
                height: 1
            }

            ListView {
                id: list
                objectName: "langList"
                width: parent.width
                height: parent.height - search.height - header.height - 1
                clip: true
                model: model1
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    snapMode: ScrollBar.SnapOnRelease
                }

                delegate: Column {
                    objectName: "langRow_" + fn
                    width: list.width

                    Row {
                        width: parent.width
                        height: 50

                        Text {
                            objectName: "langName"
                            width: 100
                            height: parent.height
                            text: name
                            textFormat: Text.PlainText
                            font.pixelSize: FONTSIZE_SUB
                            font.family: FONTFAMILY_MAIN
                            color: TEXTCOLOR_MAIN
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight

                            MyToolTip {
                                text: name
                            }
                        }

                        LanguageModelSettingPopupOp {
                            width: (parent.width - 100) / 2
                            height: parent.height
                            dialog: popup
                            manager: installMgr
                            k: fn + "-s"
                            shown: has_s
                        }

                        LanguageModelSettingPopupOp {
                            width: (parent.width - 100) / 2
                            height: parent.height
                            dialog: popup
                            manager: installMgr
                            k: fn + "-h"
                            shown: has_h
                        }
                    }

                    Line {
                        width: parent.width
                        height: 1
                    }
                }
            }
        }
    }
}
