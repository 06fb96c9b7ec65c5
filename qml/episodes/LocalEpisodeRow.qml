import QtQuick

// One recording on This Computer as a 64 px line of the series list, with its export control
// while a converter is available. It raises signals; the library view acts on them.
EpisodeRowFrame {
    id: row

    sourceShown: transcoder.available
    sourceControl: ExportControl {
        rec: row.rec
    }
}
