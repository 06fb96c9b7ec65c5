import QtQuick

// Where a local recording stands with the export service: ready, waiting with its place or
// running with its progress. It starts the export itself.
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property bool txActive: false
    readonly property int queuePos: -1
    readonly property bool txQueued: queuePos >= 0
    readonly property bool idle: !txActive && !txQueued
    readonly property string tip: ""

    function start() {
    }
}
