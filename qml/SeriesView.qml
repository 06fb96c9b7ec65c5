import QtQuick

// The page of one series: its seasons and its recordings as cards. Everything it shows comes from
// the series page model it is given; it writes only the season and the show-all switch.
FocusScope {
    id: page

    property var model
    property Component episodeCard

    readonly property bool isSeries: !!page.model && String(page.model.key).indexOf("s:") === 0
    readonly property bool searchNarrows: !!page.model && page.model.matched > 0
                                          && page.model.matched < page.model.total

    signal back()
    signal deleteAll()

    function seasonName(season) {
        if (season === -2)
            return qsTr("All Episodes")
        if (season === -1)
            return qsTr("Other")
        return qsTr("Season %1").arg(season)
    }

    function confirmDeleteAll() {
    }

    function toTop() {
    }
}
