import QtQuick 2.9
import ConvertFilesHandlingItemModel 1.0

// Converts the chosen media files into new projects, one after another.
BatchHandling {
    id: page

    property string lang: ""
    property var convertFiles: []
    property string rootUrl: ""
    property double speechRate: 0.5
    property bool showSpeaker: false

    title: qsTr("IDS_TITLE_CONVERTING")
    titleSuc: qsTr("Converted Completed!")
    model: convertModel

    // The page stack's leave hook.
    function nav(_fun) {
        if (!model || model.totalFinished || page.canceled) {
            _fun()
            return
        }
        msgbox.createObject(winroot).question("", qsTr("IDS_WILL_CANCEL_CONVERTING_FILES_CONFINUE?"), function() {
            page.doCancel()
            _fun()
        })
    }

    ConvertFilesHandlingItemModel {
        id: convertModel
        lang: page.lang
        fileUrls: page.convertFiles
        rootUrl: page.rootUrl
        speechRate: page.speechRate
        showSpeaker: page.showSpeaker
        Component.onCompleted: init()
    }
}
