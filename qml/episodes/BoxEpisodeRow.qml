import QtQuick

// One recording on a device as a 64 px line of the series list, with the NEW and local-copy
// marks and its download control. It raises signals; the device tab acts on them.
EpisodeRowFrame {
    id: row

    signal downloadRequested(string host, string basename, var numBytes, string name)

    boxRecording: true
    sourceControl: DownloadControl {
        rec: row.rec
        onDownloadRequested: (host, basename, numBytes, name) =>
                             row.downloadRequested(host, basename, numBytes, name)
    }
}
