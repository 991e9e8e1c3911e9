import QtQuick 2.9

// The projects list page.
Item {
    id: root
}
