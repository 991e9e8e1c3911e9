import QtQuick 2.9
import QtQuick.Controls 2.2
import QtQuick.Layouts 1.3

// The project's highlights and comments, newest first, each with its replies.
Item {
    id: root

    property var model: typeof commentItemModel !== "undefined" ? commentItemModel : null
    property var frame: typeof mainframe !== "undefined" ? mainframe : null
    readonly property alias list: list

    function showErr() {
        if (root.model.lastErr !== "")
            msgbox.createObject(winroot).critical("", root.model.lastErr)
    }

    Connections {
        target: root.frame
        ignoreUnknownSignals: true
        function onGotoCItem(cid) {
            var i = root.model ? root.model.idxFromCItemId(cid) : -1
            if (i < 0)
                return
            root.frame.showRight()
            list.currentIndex = i
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Text {
            Layout.fillWidth: true
            Layout.margins: 20
            text: "Hightlights & Comments"
            font.bold: true
            font.pixelSize: FONTSIZE_DEF
            font.family: FONTFAMILY_MAIN
            color: TEXTCOLOR_MAIN
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Line {
            Layout.fillWidth: true
            Layout.bottomMargin: 15
        }

        ListView {
            id: list
            objectName: "citems"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 15
            clip: true
            model: root.model
            currentIndex: -1
            highlightMoveDuration: 0
            highlightResizeDuration: 0
            highlight: Rectangle { color: "#F6F8FD" }
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                snapMode: ScrollBar.SnapOnRelease
            }

            delegate: MouseArea {
                id: item

                readonly property var d: model.d
                // The delegate's own row number: the list keeps it right as rows come and go above.
                readonly property int itemIdx: index
                readonly property alias replyField: field

                // A reply that could not be stored stays in the field, with the reason shown.
                function send() {
                    var t = field.text.trim()
                    if (t === "")
                        return
                    if (root.model.addReply(itemIdx, t))
                        field.text = ""
                    else
                        root.showErr()
                }

                width: list.width
                height: content.height
                propagateComposedEvents: true
                onClicked: {
                    if (root.frame)
                        root.frame.gotoSeg(d.vres_id)
                    mouse.accepted = false
                }

                // The field shows the item's draft, which the model keeps while the row is
                // scrolled away; a draft the model sent on leaving empties the field.
                function showDraft() {
                    var t = root.model.draft(d.id)
                    if (field.text !== t)
                        field.text = t
                }
                onDChanged: showDraft()
                Component.onCompleted: showDraft()

                // A new comment's reply field takes the focus for the comment's own words.
                Connections {
                    target: root.model
                    function onFocusInputCItemIdChanged() {
                        if (root.model.focusInputCItemId == item.d.id) {
                            field.forceActiveFocus()
                            root.model.focusInputCItemId = -1
                        }
                    }
                }

                Column {
                    id: content
                    width: parent.width
                    spacing: 10

                    Row {
                        leftPadding: 20
                        rightPadding: 10
                        spacing: 10

                        Text {
                            objectName: "itemText"
                            width: item.width - 55
                            text: item.d.text
                            textFormat: Text.PlainText
                            font.pixelSize: FONTSIZE_DEF
                            font.family: FONTFAMILY_MAIN
                            color: TEXTCOLOR_MAIN2
                            wrapMode: Text.WordWrap
                        }

                        SimpleButton {
                            id: itemMenuBtn
                            objectName: "itemMenuBtn"
                            iconSource: "qrc:/qrc/ellipsis.png"
                            iconWidth: 12
                            vPadding: 0
                            hPadding: 0
                            color: "transparent"
                            border.color: "transparent"
                            onPressed: itemMenuComp.createObject(itemMenuBtn).open()
                        }
                    }

                    Column {
                        spacing: 5
                        Repeater {
                            model: item.d.replies !== undefined ? item.d.replies : []
                            CommentReplyDelegate {
                                reply: modelData
                                itemIdx: item.itemIdx
                                itemWidth: item.width
                                commentModel: root.model
                                onFailed: root.showErr()
                            }
                        }
                    }

                    Row {
                        leftPadding: 20
                        rightPadding: 20
                        spacing: 5

                        TextField {
                            id: field
                            objectName: "replyField"
                            width: item.width * 0.7
                            height: 28
                            font.family: FONTFAMILY_MAIN
                            font.pixelSize: FONTSIZE_SUB
                            padding: 5
                            color: "#8C939C"
                            selectByMouse: true
                            placeholderText: "Reply..."
                            background: Rectangle {
                                radius: 5
                                color: "#F4F5F7"
                                border.width: field.activeFocus ? 2 : 0
                                border.color: "#02BAFF"
                            }
                            onTextChanged: root.model.setDraft(item.d.id, text)
                            Keys.onReturnPressed: item.send()
                            Keys.onEnterPressed: item.send()
                        }

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: sendBtn.width
                            height: sendBtn.height
                            radius: 5
                            color: field.text !== "" ? "#02BAFF" : "transparent"

                            SimpleButton {
                                id: sendBtn
                                objectName: "sendBtn"
                                vPadding: 3
                                hPadding: 3
                                iconWidth: 14
                                iconSource: field.text !== "" ? "qrc:/qrc/plane2.png" : "qrc:/qrc/plane.png"
                                color: "transparent"
                                border.color: "transparent"
                                canFocus: false
                                ToolTip.visible: hovered
                                ToolTip.text: "Send"
                                onPressed: item.send()
                            }
                        }
                    }

                    Line {
                        width: item.width
                    }
                }

                Component {
                    id: itemMenuComp
                    MyContextMenu {
                        id: menu
                        x: -width - 20
                        items: [
                            MyContextMenuBtn {
                                objectName: "deleteItemBtn"
                                text: "Delete"
                                onPressed: {
                                    var ok = root.model.removeCItem(item.d.vres_id, item.d.id)
                                    menu.close()
                                    if (!ok)
                                        root.showErr()
                                }
                            }
                        ]
                    }
                }
            }
        }
    }
}
