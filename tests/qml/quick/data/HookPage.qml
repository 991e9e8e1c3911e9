import QtQuick 2.9

// A page that must agree before it is left.
Item {
    objectName: "hookPage"
    property bool allow: false
    property int asked: 0
    property var log: null

    function nav(_fun) {
        ++asked
        if (log)
            log.add("hook")
        if (allow)
            _fun()
    }
}
