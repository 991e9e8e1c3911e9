import QtQuick 2.9

// Like the export progress page: asks for itself, pops itself, then lets the page beneath ask.
Item {
    objectName: "chainPage"
    property bool allow: true
    property int asked: 0
    property var log: null

    function nav(_fun) {
        ++asked
        if (log)
            log.add("chain")
        if (!allow)
            return
        navUtil.pop()
        navUtil.navTodo(_fun)
    }
}
