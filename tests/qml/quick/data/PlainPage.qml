import QtQuick 2.9

Item {
    objectName: "plainPage"
    property string label: ""
}
