import QtQuick

// One recording on a device as a 64 px line of the series list. It raises signals; the device
// tab acts on them.
Item {
    id: row

    property var rec

    readonly property bool playable: !!rec && rec.atscVersion !== 3

    signal playRequested()
    signal detailsRequested(var metadata)
    signal deleteRequested()
    signal downloadRequested(string host, string basename, var numBytes, string name)

    width: parent ? parent.width : 0
    height: 64
}
