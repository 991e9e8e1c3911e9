import QtQuick 2.9
import QtQuick.Window 2.0

Window {
    id: winroot
    visible: true
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 650
    title: PROD_NAME
    color: "white"
}
