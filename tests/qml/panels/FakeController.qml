import QtQuick 2.9

// Stands in for the open project's controller where a state must be set directly; records the calls.
QtObject {
    property int isStarting: 0
    property int isRunning: 0
    property int isPaused: 0
    property int mode: 0
    property int devid: 2
    property int convertProgress: 0
    property bool highlightLast: false
    property real startSecs: 0
    property string projectName: "Meeting"
    property string projectLang: "en-s"
    property bool showSpeaker: true
    property string lastErr: ""
    property string convertFileUrl: ""
    property string projectUrl: "file:///nowhere"
    property var infoMap: ({ "srate": 0.5 })
    property var calls: []
    property bool micFails: false

    signal stopped()
    signal partialResult(int dev, string html)

    function info(key) { return infoMap[key] }
    function setInfo(key, val) { calls.push("setInfo " + key + "=" + val); infoMap[key] = val }
    function togglePause() { calls.push("togglePause"); if (isRunning) isPaused = isPaused ? 0 : 1 }
    function stop() { calls.push("stop"); if (isRunning) stopped(); isRunning = 0; isPaused = 0; startSecs = 0 }
    function restart() { calls.push("restart") }
    function startRecord() { calls.push("startRecord") }
    function startConvert() { calls.push("startConvert " + convertFileUrl) }
    function startTranscribe() { calls.push("startTranscribe") }
    function switchToLoopback() { calls.push("switchToLoopback"); devid = 2; return true }
    function switchToMic() {
        calls.push("switchToMic")
        if (micFails) {
            lastErr = "Failed to initialize capture device."
            return false
        }
        devid = 1
        return true
    }
}
