import QtQuick 2.9
import QtQuick.Layouts 1.3

// A modal form: title, the settings area and Cancel/OK. It never closes itself.
MyPopup {
    id: root

    property string title: ""
    property string closeText: qsTr("Cancel")
    property string okText: qsTr("OK")
    property Item settingsArea: null
    // Off while the owner handles OK, so a double click cannot act twice.
    property bool okEnabled: true

    signal okPressed()
    signal closePressed()

    winSize: Qt.size(500, 400)

    function placeArea() {
        if (!settingsArea)
            return
        settingsArea.parent = areaHolder
        settingsArea.anchors.fill = areaHolder
    }

    onSettingsAreaChanged: placeArea()
    Component.onCompleted: placeArea()

    contentItem: ColumnLayout {
        spacing: 20

        Text {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            color: TEXTCOLOR_MAIN
            font.family: FONTFAMILY_MAIN
            font.pixelSize: FONTSIZE_TITLE
            font.italic: true
            font.bold: true
            elide: Text.ElideRight
        }

        Item {
            id: areaHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        Row {
            Layout.alignment: Qt.AlignRight
            Layout.preferredHeight: 30
            spacing: 10

            SimpleButton {
                objectName: "formCancel"
                fixWidth: 80
                fixHeight: 30
                vPadding: 5
                hPadding: 5
                fontSize: FONTSIZE_DEF
                color: "white"
                border.color: "#D7D9DE"
                textColor: "#444E63"
                text: root.closeText
                onPressed: root.closePressed()
            }

            SimpleButton {
                objectName: "formOk"
                fixWidth: 80
                fixHeight: 30
                vPadding: 5
                hPadding: 5
                fontSize: FONTSIZE_DEF
                text: root.okText
                enabled: root.okEnabled
                onPressed: root.okPressed()
            }
        }
    }
}
