import QtQuick
import QtQuick.Controls

// The page of one series: its seasons and its recordings as cards. Everything it shows comes from
// the series page model it is given; it writes only the season and the show-all switch. Back and
// Delete all are raised for the series browser, which closes the page or passes the delete on.
FocusScope {
    id: page

    property var model
    property Component episodeCard

    readonly property bool isSeries: !!page.model && String(page.model.key).indexOf("s:") === 0
    readonly property bool searchNarrows: !!page.model && page.model.matched > 0
                                          && page.model.matched < page.model.total

    // "All Episodes", then the model's seasons in the model's own order (its "Other" entry last).
    readonly property var seasonEntries: {
        if (!page.model)
            return []
        const entries = [{ "season": -2, "count": page.model.shown }]
        const seasons = page.model.seasons
        for (let i = 0; i < seasons.length; ++i)
            entries.push(seasons[i])
        return entries
    }

    readonly property string barTitle: {
        if (!page.model)
            return ""
        if (page.isSeries)
            return qsTr("%1 · %2").arg(page.seasonName(page.model.season)).arg(page.model.count)
        return page.model.count === 1 ? qsTr("Movie") : qsTr("%1 Recordings").arg(page.model.count)
    }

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
        if (!page.model)
            return
        const recording = page.model.seriesValues("isRecording")
        let stillRecording = 0
        for (let i = 0; i < recording.length; ++i) {
            if (recording[i] === true)
                ++stillRecording
        }
        confirm.ask(qsTr("Delete all %1 recordings of %2?").arg(page.model.total).arg(page.model.name),
                    stillRecording > 0 ? qsTr("%1 still recording will be kept.").arg(stillRecording) : "",
                    qsTr("Delete all"),
                    function() { page.deleteAll() })
    }

    function toTop() {
        cards.positionViewAtBeginning()
    }

    function pickSeason(season) {
        page.model.season = season
        page.toTop()
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Backspace
                || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))) {
            event.accepted = true
            page.back()
        }
    }

    Rectangle {
        id: bar
        objectName: "seriesBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48
        color: Theme.surfaceAlt

        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            LabeledButton {
                id: backButton
                objectName: "seriesBackButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Glyphs.back
                text: qsTr("Back")
                tooltip: qsTr("Back to all recordings (Alt+Left)")
                onClicked: page.back()
            }

            Text {
                id: titleText
                objectName: "seriesTitle"
                // Left like the lines beside it, also when the name is right-to-left.
                horizontalAlignment: Text.AlignLeft
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - backButton.width - parent.spacing
                       - (deleteAllButton.visible ? deleteAllButton.width + parent.spacing : 0)
                text: page.barTitle
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: 600
                color: Theme.text
                elide: Text.ElideRight
            }

            LabeledButton {
                id: deleteAllButton
                objectName: "deleteAllButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: !!page.model && page.model.total > 1
                glyph: Glyphs.trash
                text: qsTr("Delete all")
                tooltip: qsTr("Delete every recording of this series")
                onClicked: page.confirmDeleteAll()
            }
        }
    }

    Rectangle {
        id: note
        objectName: "searchNote"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        height: page.searchNarrows ? 44 : 0
        visible: page.searchNarrows
        color: Theme.infoFill

        Row {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Text {
                objectName: "searchNoteText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - noteButton.width - parent.spacing
                textFormat: Text.PlainText
                text: {
                    if (!page.model)
                        return ""
                    const search = String(page.model.searchText).trim()
                    return page.model.filtering
                            ? qsTr("%1 of %2 episodes match “%3”").arg(page.model.matched)
                              .arg(page.model.total).arg(search)
                            : qsTr("All %1 episodes · %2 match “%3”").arg(page.model.total)
                              .arg(page.model.matched).arg(search)
                }
                font.pixelSize: 14
                color: Theme.text
                elide: Text.ElideRight
            }

            TextButton {
                id: noteButton
                objectName: "searchNoteButton"
                anchors.verticalCenter: parent.verticalCenter
                text: !!page.model && page.model.filtering ? qsTr("Show all") : qsTr("Show matches")
                onClicked: {
                    page.model.showAll = page.model.filtering
                    page.toTop()
                }
            }
        }
    }

    Flickable {
        id: side
        objectName: "seriesSide"
        anchors.left: parent.left
        anchors.top: note.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        width: 256
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: sideColumn.height + 16

        Column {
            id: sideColumn
            x: 16
            width: side.width - 24
            spacing: 12

            Rectangle {
                id: posterBox
                objectName: "seriesPosterBox"
                width: parent.width
                height: Math.round(width * 0.75)
                radius: 6
                color: Theme.surface
                clip: true

                Text {
                    objectName: "seriesPosterName"
                    anchors.fill: parent
                    anchors.margins: 12
                    visible: poster.status !== Image.Ready
                    text: page.model ? page.model.name : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: 600
                    color: Theme.muted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }

                PosterImage {
                    id: poster
                    objectName: "seriesPoster"
                    anchors.fill: parent
                    url: page.model ? page.model.posterUrl : ""
                    decodeSize: Qt.size(400, 300)
                }
            }

            Text {
                objectName: "seriesNameLine"
                // Left like the lines beside it, also when the name is right-to-left.
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: page.model ? qsTr("%1 (%2)").arg(page.model.name).arg(page.model.total) : ""
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: 600
                color: Theme.text
                wrapMode: Text.Wrap
            }

            Column {
                objectName: "seasonList"
                width: parent.width
                visible: page.isSeries

                Repeater {
                    id: seasonRepeater
                    model: page.isSeries ? page.seasonEntries : []

                    delegate: Item {
                        id: seasonRow
                        required property var modelData
                        readonly property int season: modelData.season
                        readonly property bool selected: !!page.model && page.model.season === season
                        readonly property string seasonText: page.seasonName(season)

                        width: parent ? parent.width : 0
                        height: 40
                        activeFocusOnTab: true

                        Keys.onReturnPressed: page.pickSeason(seasonRow.season)
                        Keys.onEnterPressed: page.pickSeason(seasonRow.season)
                        Keys.onSpacePressed: page.pickSeason(seasonRow.season)

                        Rectangle {
                            anchors.fill: parent
                            color: Theme.text
                            opacity: seasonMouse.containsMouse ? 0.06 : 0
                        }

                        Rectangle {
                            anchors.fill: parent
                            color: "transparent"
                            radius: 4
                            border.width: Theme.focusWidth
                            border.color: Theme.accent
                            visible: seasonRow.activeFocus
                        }

                        Rectangle {
                            visible: seasonRow.selected
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            width: 3
                            height: 22
                            radius: 1
                            color: Theme.accent
                        }

                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.right: countText.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: seasonRow.seasonText
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: seasonRow.selected ? 600 : 400
                            color: seasonRow.selected ? Theme.accent : Theme.text
                            elide: Text.ElideRight
                        }

                        Text {
                            id: countText
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(seasonRow.modelData.count)
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: Theme.muted
                        }

                        MouseArea {
                            id: seasonMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.pickSeason(seasonRow.season)
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: cards
        objectName: "seriesCards"
        anchors.left: side.right
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: note.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        model: page.model ? page.model : null

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Loader {
            id: cardLoader
            required property var model
            width: cards.width - 12
            sourceComponent: page.episodeCard
            onLoaded: cardLoader.item.rec = cardLoader.model
        }
    }

    ConfirmPopup {
        id: confirm
        objectName: "deleteAllConfirm"
    }
}
