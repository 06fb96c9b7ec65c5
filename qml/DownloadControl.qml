import QtQuick

// Where a device recording stands with the download service: ready, waiting with its place,
// running with its progress, or not possible with the reason. It starts nothing itself: the
// device tab carries out downloadRequested.
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property bool hasBasename: false
    readonly property bool dlActive: false
    readonly property int queuePos: -1
    readonly property bool dlQueued: queuePos >= 0
    readonly property bool idle: !dlActive && !dlQueued
    readonly property bool onComputer: !!rec && rec.onComputer === true
    readonly property string disabledWhy: ""

    signal downloadRequested(string host, string basename, var numBytes, string name)

    function request() {
    }
}
