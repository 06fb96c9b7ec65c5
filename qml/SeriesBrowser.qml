import QtQuick

// One source's recordings grouped into series, as a poster grid or an expandable list, with the
// series page over them while a series is open.
Item {
    id: browser

    property var series
    property Component episodeRow
    property Component episodeCard
    property bool loading: false
    property string seenHost: ""
    property var newAtOpen: ({})
    property var expanded: ({})
    property real savedContentY: -1

    readonly property bool gridMode: settings.browseMode !== "list"
    readonly property var seriesView: browser.series ? browser.series.seriesView : null
    readonly property bool inSeries: !!browser.seriesView && browser.seriesView.key !== ""
    readonly property Flickable flickable: null
    readonly property real contentY: browser.flickable ? browser.flickable.contentY : 0

    signal userScrolled()
    signal deleteAllRequested()

    function setGridMode(grid) {
        settings.browseMode = grid ? "grid" : "list"
    }

    function openSeries(key) {
    }

    function showSeries(key, season) {
    }

    function back() {
    }

    function closeIfGone() {
    }

    function toggle(key) {
    }

    function resetCurrent() {
    }

    function countText(isSeries, n) {
        if (isSeries)
            return n === 1 ? qsTr("1 Episode") : qsTr("%1 Episodes").arg(n)
        return n === 1 ? qsTr("Movie") : qsTr("%1 Recordings").arg(n)
    }
}
