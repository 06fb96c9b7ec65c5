import QtQuick

// One recording on This Computer as a 64 px line of the series list. It raises signals; the
// library view acts on them.
Item {
    id: row

    property var rec

    readonly property bool playable: !!rec && rec.atscVersion !== 3

    signal playRequested()
    signal detailsRequested(var metadata)
    signal deleteRequested()

    width: parent ? parent.width : 0
    height: 64
}
