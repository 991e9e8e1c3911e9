import QtQuick 2.9
import ExportHandlingItemModel 1.0

// Exports the chosen projects, all at once, into a dated folder; pushed above the page it came from.
BatchHandling {
    id: page
    objectName: "exportFileHandling"

    property string exportType: ""
    property string saveRootUrl: ""
    property var projectUrls: []
    property var settings: ({})

    title: qsTr("IDS_TITLE_EXPORTING")
    titleSuc: qsTr("Exported Completed!")
    model: exportModel
    goBack: function() { navUtil.pop() }
    afterSuc: function() {
        if (exportModel.exportDirUrl !== "")
            Qt.openUrlExternally(exportModel.exportDirUrl)
    }

    // Goes back to the page beneath and lets it decide on the navigation in turn.
    function leave(_fun) {
        navUtil.pop()
        navUtil.navTodo(_fun)
    }

    // The page stack's leave hook.
    function nav(_fun) {
        if (!model || model.totalFinished || page.canceled) {
            leave(_fun)
            return
        }
        msgbox.createObject(winroot).question("", qsTr("IDS_WILL_CANCEL_EXPORTING_FILES_CONFINUE?"), function() {
            page.doCancel()
            page.leave(_fun)
        })
    }

    ExportHandlingItemModel {
        id: exportModel
        projectUrls: page.projectUrls
        saveRootUrl: page.saveRootUrl
        exportType: page.exportType
        withSpeaker: page.settings ? page.settings.withSpeaker === true : false
        withTime: page.settings ? page.settings.withTime === true : false
        withAudio: page.settings ? page.settings.withAudio === true : false
        withHLCMMT: page.settings ? page.settings.withHLCMMT === true : false
        Component.onCompleted: init()
    }
}
