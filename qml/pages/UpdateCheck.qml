import QtQuick 2.9
import CheckUpdateThread 1.0

// Asks once at start whether this version may still be used.
CheckUpdateThread {
    id: checker

    Component.onCompleted: start()

    onFinished: {
        if (!requireUpdate) {
            updateCheck.source = ""
            return
        }
        msgbox.createObject(winroot).information("",
            "This version of Sonavert software has become obsolete. Please download the latest version to install on your computer.",
            function() {
                if (checker.downloadUrl !== "")
                    Qt.openUrlExternally(checker.downloadUrl)
                checker.exitApp()
            })
    }
}
