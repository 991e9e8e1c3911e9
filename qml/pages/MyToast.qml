import QtQuick 2.9

// A short message that fades in and out and then destroys itself.
Rectangle {
    id: root

    property int msleep: 0
    readonly property alias fadeAnimation: fadeAnim
    readonly property alias label: label

    color: "gray"
    height: 30
    radius: 10
    antialiasing: true
    opacity: 0
    z: 1000

    function show(text, msl) {
        if (msl !== undefined)
            msleep = msl
        if (fadeAnim.running)
            return
        label.text = text
        width = Qt.binding(function() { return label.implicitWidth + 50 })
        if (msleep) {
            fadeAnim.displayTime = msleep
            fadeAnim.fadeInTime = Math.floor(msleep / 3)
            fadeAnim.fadeOutTime = Math.floor(msleep / 5)
        }
        fadeAnim.start()
    }

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        textFormat: Text.PlainText
        font.pixelSize: 12
    }

    SequentialAnimation {
        id: fadeAnim

        property int displayTime: 1000
        property int fadeInTime: 320
        property int fadeOutTime: 200

        NumberAnimation {
            target: root
            property: "opacity"
            to: 1
            duration: fadeAnim.fadeInTime
        }
        PauseAnimation {
            duration: Math.max(0, fadeAnim.displayTime - fadeAnim.fadeInTime - fadeAnim.fadeOutTime)
        }
        NumberAnimation {
            target: root
            property: "opacity"
            to: 0
            duration: fadeAnim.fadeOutTime
        }
        ScriptAction {
            script: root.destroy()
        }
    }
}
