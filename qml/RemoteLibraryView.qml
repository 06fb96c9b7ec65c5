import QtQuick
import QtQuick.Controls

// One remembered box's recordings, grouped into series. One instance serves every box tab.
Rectangle {
    id: root
    color: "#000000"

    property string boxName: ""
    property string tunerType: ""
    property string playError: ""
    property string errorText: ""
    property var expanded: ({})
    property real pendingContentY: -1

    readonly property bool loading: remoteRecordingsModel.loading
    readonly property int recCount: remoteRecordingsModel.count
    readonly property int visibleCount: remoteRecordingsFilter.count
    readonly property bool hiddenByFilter: recCount > 0 && visibleCount === 0
    readonly property bool searching: false
    readonly property int allChip: 0
    readonly property int newChip: 1
    readonly property int notOnComputerChip: 2
    readonly property bool chipOn: remoteRecordingsFilter.chip !== allChip
    readonly property bool showOffline: remoteRecordingsModel.offline && !loading
    readonly property real contentY: 0
    readonly property string seriesKey: boxSeries.seriesView.key
    readonly property int season: boxSeries.seriesView.season

    signal detailsRequested(var metadata)
    signal retryRequested()
    signal removeRequested()
    signal notice(string text, bool isError)

    function clearSearch() {
        remoteRecordingsFilter.chip = allChip
    }

    function focusSearch() {
    }

    function showSeries(key, season) {
    }

    function restoreContentY(y) {
        pendingContentY = y
    }
}
