import QtQuick
import QtQuick.Controls

// The This Computer screen: the recordings of the local library folder, grouped into series.
Rectangle {
    id: root
    color: "#000000"

    readonly property bool hasLibrary: settings.libraryRoot.toString().length > 0
    readonly property bool hasRecordings: hasLibrary && libraryModel.count > 0
    readonly property bool hasMatches: hasRecordings && libraryFilter.count > 0

    signal browseBoxRequested()
    signal detailsRequested(var metadata)
    signal generationRequested(string path, var masterUrl, var meta)
    signal notice(string text, bool isError)

    function clearSearch() {
    }

    function focusSearch() {
    }

    function play(rec) {
        if (rec.hasPlaylist === true)
            recordingState.play(rec.masterUrl, rec.path)
        else
            generationRequested(rec.path, rec.masterUrl, { name: rec.name, title: rec.title })
    }

    function remove(paths) {
    }
}
