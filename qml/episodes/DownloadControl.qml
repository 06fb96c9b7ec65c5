import QtQuick
import "Recording.js" as Recording

// Where a device recording stands with the download service: ready, waiting with its place,
// running with its progress, or not possible with the reason. It starts nothing itself: the
// device tab carries out downloadRequested. A download is known by the recording's folder
// name on the device drive.
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property bool hasBasename: !!rec && rec.driveBasename !== undefined
                                        && rec.driveBasename !== null && rec.driveBasename !== ""
    readonly property bool dlActive: remoteDownload.active && hasBasename
                                     && remoteDownload.activeBasename === rec.driveBasename
    readonly property int queuePos: hasBasename ? remoteDownload.queue.indexOf(rec.driveBasename) : -1
    readonly property bool dlQueued: queuePos >= 0
    readonly property bool idle: !dlActive && !dlQueued
    readonly property bool onComputer: !!rec && rec.onComputer === true
    // Offered all the same: the match is by broadcast, not by the folder itself.
    readonly property bool copyOnComputer: !onComputer && !!rec && rec.copyOnComputer === true
    readonly property string disabledWhy: {
        if (!rec)
            return ""
        if (onComputer)
            return qsTr("Already on this computer.")
        if (rec.isRecording === true)
            return qsTr("Still recording. You can download it when the recording ends.")
        return ""
    }

    signal downloadRequested(string host, string basename, var numBytes, string name)

    function request() {
        downloadRequested(remoteRecordingsModel.host, rec.driveBasename, rec.numBytes,
                          Recording.jobLabel(rec))
    }

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    JobControlFace {
        id: face
        anchors.fill: parent
        labeled: control.labeled
        idle: control.idle
        waiting: control.dlQueued

        glyph: control.onComputer ? Glyphs.check : Glyphs.download
        buttonText: control.onComputer ? qsTr("Downloaded") : qsTr("Download")
        buttonTip: control.copyOnComputer
                   ? qsTr("A copy seems to be on this computer already (same broadcast, channel and start). Download anyway")
                   : remoteDownload.active ? qsTr("Add to download queue")
                                           : qsTr("Download to local library")
        buttonEnabled: control.hasBasename && control.disabledWhy.length === 0
        reason: control.disabledWhy

        statusText: control.dlActive
                    ? (control.labeled
                       ? qsTr("Downloading %1%").arg(Math.floor(remoteDownload.progress / 10)) : "")
                    : (control.labeled ? qsTr("Queued") : "#" + (control.queuePos + 1))
        showBar: control.dlActive
        value: remoteDownload.progress / 1000
        cancelTip: control.dlActive ? qsTr("Cancel download") : qsTr("Remove from download queue")

        onButtonClicked: control.request()
        onCancelClicked: {
            if (control.dlActive)
                remoteDownload.cancel()
            else
                remoteDownload.cancelQueued(control.rec.driveBasename)
        }
    }
}
