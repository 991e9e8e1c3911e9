import QtQuick 2.9

// Stand-in for the control bar at the foot of the transcript; the transcript places it by this name.
Item {
    objectName: "conversationControlBar"
    implicitHeight: 0
}
