import QtQuick 2.9
import "SiteConfig.js" as Site

MyPopup {
    id: root

    winSize: Qt.size(400, 250)

    contentItem: Column {
        spacing: 25

        Row {
            width: parent.width
            height: 76
            spacing: 20

            Image {
                id: icon
                width: 76
                height: 76
                sourceSize.width: 152
                sourceSize.height: 152
                source: "qrc:/qrc/main-icon.png"
            }

            LinkButton {
                objectName: "aboutTitle"
                width: parent.width - icon.width - parent.spacing
                height: parent.height
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: FONTSIZE_DEF
                font.family: FONTFAMILY_MAIN
                color: TEXTCOLOR_MAIN
                hoverColor: TEXTCOLOR_MAIN
                text: PROD_NAME + " v" + PROD_VER
                onPressed: Qt.openUrlExternally(Site.updatePageUrl(PROD_UID, PROD_VERID))
            }
        }

        LinkButton {
            objectName: "aboutSite"
            font.pixelSize: FONTSIZE_DEF
            color: "#0606FF"
            text: Site.website
            onPressed: Qt.openUrlExternally(Site.website)
        }

        SimpleButton {
            objectName: "aboutOk"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "OK"
            fixWidth: 100
            fixHeight: 35
            fontSize: FONTSIZE_DEF
            onPressed: root.destroy()
        }
    }
}
