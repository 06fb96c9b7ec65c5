import QtQuick
import "Recording.js" as Recording

// Where a local recording stands with the export service: ready, waiting with its place or
// running with its progress. It starts the export itself. An export is known by the
// recording's folder path. Its parents hide it while no converter is available.
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property bool txActive: !!rec && transcoder.active && transcoder.activePath === rec.path
    readonly property int queuePos: !!rec ? transcoder.queue.indexOf(rec.path) : -1
    readonly property bool txQueued: queuePos >= 0
    readonly property bool idle: !txActive && !txQueued
    readonly property string tip: {
        var action
        if (transcoder.active)
            action = qsTr("Add to export queue")
        else if (!!rec && rec.atscVersion === 3)
            action = qsTr("Export to .mp4 (HEVC video and AC-4 audio copied as-is)")
        else
            action = qsTr("Export to .mp4")
        if (!labeled)
            return action
        return qsTr("%1 in %2").arg(action).arg(Recording.localPath(settings.exportDir))
    }

    function start() {
        transcoder.transcode(rec.path, Recording.jobLabel(rec), rec.duration)
    }

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    JobControlFace {
        id: face

        readonly property bool measured: transcoder.progress > 0

        anchors.fill: parent
        labeled: control.labeled
        idle: control.idle
        waiting: control.txQueued

        glyph: Glyphs.movie
        buttonText: qsTr("Export to .mp4")
        buttonTip: control.tip

        statusText: control.txActive
                    ? (!control.labeled ? ""
                       : measured ? qsTr("Exporting %1%").arg(Math.floor(transcoder.progress / 10))
                                  : qsTr("Exporting…"))
                    : (control.labeled ? qsTr("Queued") : "#" + (control.queuePos + 1))
        showBar: control.txActive && !control.labeled
        indeterminate: !measured
        value: transcoder.progress / 1000
        cancelTip: control.txActive ? qsTr("Cancel export") : qsTr("Remove from export queue")

        onButtonClicked: control.start()
        onCancelClicked: {
            if (control.txActive)
                transcoder.cancel()
            else
                transcoder.cancelQueued(control.rec.path)
        }
    }
}
