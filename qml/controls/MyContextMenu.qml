import QtQuick 2.9
import QtQuick.Controls 2.2

Popup {
    id: root

    property list<Item> items

    padding: 0

    function placeItems() {
        for (var i = 0; i < items.length; ++i)
            items[i].parent = column
    }

    onItemsChanged: placeItems()
    Component.onCompleted: placeItems()
    onClosed: root.destroy()

    contentItem: Column {
        id: column
        leftPadding: 10
        rightPadding: 10
        topPadding: 2
        bottomPadding: 2
    }

    background: Rectangle {
        color: "white"
        border.color: "gray"
        radius: 5
    }
}
