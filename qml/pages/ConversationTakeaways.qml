import QtQuick 2.9

// Stand-in for the highlights and comments panel; the project page loads it by this name.
Item {
    objectName: "conversationTakeaways"
}
