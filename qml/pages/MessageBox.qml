import QtQuick 2.9

// The one modal box for information, questions, warnings and errors.
MyPopup {
    id: root
    objectName: "messageBox"

    readonly property int buttonOK: 1
    readonly property int buttonCancel: 2
    readonly property int buttonYes: 4
    readonly property int buttonNo: 8
    readonly property int iconAlert: 1
    readonly property int iconWarning: 2
    readonly property int iconQuestion: 3
    readonly property int iconError: 4
    readonly property int iconSuc: 5

    property string text: ""
    property int buttons: buttonOK
    property int icon: iconAlert
    property string iconSrc: ""
    property string okText: qsTr("OK")
    property var ok: null
    property var cancel: null
    property var yes: null
    property var no: null
    readonly property string shownIcon: iconSrc !== "" ? iconSrc : iconFor(icon)

    function iconFor(kind) {
        switch (kind) {
        case iconWarning: return "qrc:/qrc/icon_warning.png"
        case iconQuestion: return "qrc:/qrc/icon_question.png"
        case iconError: return "qrc:/qrc/icon_error.png"
        case iconSuc: return "qrc:/qrc/icon_suc.png"
        default: return "qrc:/qrc/icon_alert.png"
        }
    }

    function compose(title, body) {
        return (title !== undefined && title !== null && String(title) !== "")
                ? "<b>" + title + "</b><br/><br/>" + body : body
    }

    function show(btns, kind, title, body, callbacks) {
        buttons = btns
        icon = kind
        text = compose(title, body)
        ok = callbacks.ok || null
        yes = callbacks.yes || null
        no = callbacks.no || null
        cancel = null
        open()
        return root
    }

    function information(title, text, okfun) {
        return show(buttonOK, iconAlert, title, text, { "ok": okfun })
    }

    function suc(title, text, okfun) {
        return show(buttonOK, iconSuc, title, text, { "ok": okfun })
    }

    function question(title, text, yesfun, nofun) {
        return show(buttonYes | buttonNo, iconQuestion, title, text, { "yes": yesfun, "no": nofun })
    }

    // The error text is the caller's data, never markup.
    function critical(title, text, okfun) {
        var t = (title === undefined || title === null || String(title) === "")
                ? "%1 v%2".arg(PROD_NAME).arg(PROD_VER) : title
        return show(buttonOK, iconError, t, "An Error Occurred. <br/><br/>%1".arg(richtext.escape(String(text))), { "ok": okfun })
    }

    function warning(title, text, okfun) {
        return show(buttonOK, iconWarning, title, text, { "ok": okfun })
    }

    function open() {
        root.forceActiveFocus()
    }

    function close() {
        root.visible = false
        root.destroy()
    }

    function call(f) {
        if (typeof f === "function")
            f()
    }

    function accept() {
        call(ok)
        call(yes)
        close()
    }

    function reject() {
        call(cancel)
        call(no)
        close()
    }

    focus: true
    Keys.onReturnPressed: accept()
    Keys.onEnterPressed: accept()
    Keys.onEscapePressed: reject()

    contentItem: Column {
        width: root.popContentImplicitWidth

        Row {
            id: body
            x: 40
            topPadding: 40
            bottomPadding: 20
            width: parent.width - 80
            spacing: 10

            Image {
                id: iconImg
                objectName: "msgIcon"
                width: 48
                height: 48
                sourceSize.width: 96
                sourceSize.height: 96
                fillMode: Image.PreserveAspectFit
                source: root.shownIcon
            }

            Flickable {
                id: flick
                width: body.width - iconImg.width - body.spacing
                height: Math.min(400, textArea.contentHeight)
                contentWidth: width
                contentHeight: textArea.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                TextEdit {
                    id: textArea
                    objectName: "msgText"
                    width: flick.width
                    readOnly: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    selectByKeyboard: true
                    text: root.text
                    color: TEXTCOLOR_MAIN
                    font.pixelSize: FONTSIZE_DEF
                    font.family: FONTFAMILY_MAIN
                    onLinkActivated: Qt.openUrlExternally(link)
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 40
            bottomPadding: 40
            spacing: 10

            SimpleButton {
                objectName: "msgOk"
                visible: (root.buttons & root.buttonOK) !== 0
                text: root.okText
                onPressed: { root.call(root.ok); root.close() }
            }
            SimpleButton {
                objectName: "msgCancel"
                visible: (root.buttons & root.buttonCancel) !== 0
                text: qsTr("Cancel")
                color: "white"
                border.color: "#D7D9DE"
                textColor: "#444E63"
                onPressed: { root.call(root.cancel); root.close() }
            }
            SimpleButton {
                objectName: "msgYes"
                visible: (root.buttons & root.buttonYes) !== 0
                text: qsTr("Yes")
                onPressed: { root.call(root.yes); root.close() }
            }
            SimpleButton {
                objectName: "msgNo"
                visible: (root.buttons & root.buttonNo) !== 0
                text: qsTr("NO")
                color: "white"
                border.color: "#D7D9DE"
                textColor: "#444E63"
                onPressed: { root.call(root.no); root.close() }
            }
        }
    }
}
