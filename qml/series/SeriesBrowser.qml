import QtQuick
import QtQuick.Controls

// One source's recordings grouped into series, as a poster grid or an expandable list, with the
// series page over them while a series is open. The open series and its season live in the series
// model's page model; the browser keeps the view mode's setting, the open list rows, the NEW
// marks kept for the open series' cards and where to return to on Back.
Item {
    id: browser

    property var series
    property Component episodeRow
    property Component episodeCard
    property bool loading: false
    property string seenHost: ""
    property var newAtOpen: ({})
    readonly property string unwatchedTip: qsTr("Has recordings you haven't watched yet")
    property var expanded: ({})
    property real savedContentY: -1

    readonly property bool gridMode: settings.browseMode !== "list"
    readonly property var seriesView: browser.series ? browser.series.seriesView : null
    readonly property bool inSeries: !!browser.seriesView && browser.seriesView.key !== ""
    readonly property var flickable: browser.gridMode ? grid : list
    readonly property real contentY: browser.flickable ? browser.flickable.contentY : 0

    signal userScrolled()
    signal deleteAllRequested()

    function setGridMode(grid) {
        settings.browseMode = grid ? "grid" : "list"
    }

    function openSeries(key) {
        const y = browser.flickable ? browser.flickable.contentY : 0
        browser.showSeries(key, -2)
        browser.savedContentY = y
    }

    function showSeries(key, season) {
        const view = browser.seriesView
        if (!view)
            return
        if (view.key === key && view.season === season)
            return
        browser.savedContentY = -1
        view.season = season
        view.key = key
        browser.newAtOpen = ({})
        if (key !== "" && browser.seenHost !== "") {
            const ids = view.newPlayIds()
            const marks = {}
            for (let i = 0; i < ids.length; ++i)
                marks[ids[i]] = true
            browser.newAtOpen = marks
            sourceManager.markSeen(browser.seenHost, ids)
        }
        if (key !== "") {
            seriesPage.toTop()
            seriesPage.forceActiveFocus()
        }
    }

    function back() {
        if (browser.seriesView)
            browser.seriesView.key = ""
        browser.newAtOpen = ({})
        if (browser.savedContentY >= 0) {
            browser._pendingBackY = browser.savedContentY
            Qt.callLater(browser._restoreBackPosition)
        }
        browser.savedContentY = -1
    }

    function closeIfGone() {
        if (browser.inSeries && !browser.loading && browser.seriesView.total === 0)
            browser.back()
    }

    function toggle(key) {
        const next = Object.assign({}, browser.expanded)
        if (next[key] === true)
            delete next[key]
        else
            next[key] = true
        browser.expanded = next
    }

    function resetCurrent() {
        grid.currentIndex = 0
        list.currentIndex = 0
    }

    function countText(isSeries, n) {
        if (isSeries)
            return n === 1 ? qsTr("1 Episode") : qsTr("%1 Episodes").arg(n)
        return n === 1 ? qsTr("Movie") : qsTr("%1 Recordings").arg(n)
    }

    property real _pendingBackY: -1

    function _restoreBackPosition() {
        const f = browser.flickable
        const y = browser._pendingBackY
        browser._pendingBackY = -1
        if (!f || y < 0)
            return
        const most = Math.max(0, f.contentHeight - f.height)
        f.contentY = f.originY + Math.min(Math.max(0, y - f.originY), most)
    }

    onLoadingChanged: browser.closeIfGone()

    Connections {
        target: browser.seriesView
        function onSummaryChanged() { browser.closeIfGone() }
    }

    // A pill badge: bold 11 px text on a rounded fill, 10 px wider and 4 px taller than the text.
    component Pill: Rectangle {
        property alias text: label.text
        property alias textColor: label.color
        width: label.implicitWidth + 10
        height: label.implicitHeight + 4
        radius: 3

        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: true
        }
    }

    GridView {
        id: grid
        objectName: "seriesGrid"
        anchors.fill: parent
        anchors.leftMargin: 12
        visible: browser.gridMode && !browser.inSeries
        model: browser.gridMode ? browser.series : null
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false

        readonly property int columns: Math.max(1, Math.floor(width / 200))
        cellWidth: Math.floor(width / columns)
        cellHeight: Math.round((cellWidth - 16) * 0.75) + 64
        cacheBuffer: 2 * cellHeight

        onMovementStarted: browser.userScrolled()

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: tile
            required property string groupKey
            required property string name
            required property int episodeCount
            required property bool isSeries
            required property var posterUrl
            required property int newCount
            required property bool allOnComputer
            required property bool anyRecording
            required property bool anyUnwatched

            width: grid.cellWidth
            height: grid.cellHeight
            activeFocusOnTab: true

            Keys.onReturnPressed: browser.openSeries(tile.groupKey)
            Keys.onEnterPressed: browser.openSeries(tile.groupKey)
            Keys.onSpacePressed: browser.openSeries(tile.groupKey)

            MouseArea {
                id: tileMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: browser.openSeries(tile.groupKey)
            }

            Rectangle {
                id: box
                objectName: "tileBox"
                x: 4
                y: 8
                width: tile.width - 16
                height: Math.round(width * 0.75)
                radius: 6
                color: Theme.surface
                clip: true

                Text {
                    objectName: "tileFallbackName"
                    anchors.fill: parent
                    anchors.margins: 12
                    // Clear of the marks in the corners, so a long wrapped name never runs
                    // under them.
                    anchors.topMargin: (tileNew.visible || tileRecording.visible)
                                       ? 6 + Math.max(tileNew.visible ? tileNew.height : 0,
                                                      tileRecording.visible ? tileRecording.height : 0) + 6
                                       : 12
                    anchors.bottomMargin: tileOnComputer.visible ? 6 + tileOnComputer.height + 6 : 12
                    visible: tilePoster.status !== Image.Ready
                    text: tile.name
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
                    id: tilePoster
                    objectName: "tilePoster"
                    anchors.fill: parent
                    anchors.margins: 1
                    url: tile.posterUrl
                    decodeSize: Qt.size(400, 300)
                }

                Pill {
                    id: tileNew
                    objectName: "tileNewBadge"
                    visible: tile.newCount > 0
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    color: Theme.accent
                    textColor: Theme.textOnAccent
                    text: qsTr("%1 NEW").arg(tile.newCount)
                }

                Pill {
                    id: tileOnComputer
                    objectName: "tileOnComputer"
                    visible: tile.allOnComputer
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.margins: 6
                    color: Theme.bg
                    textColor: Theme.success
                    text: qsTr("✓ On computer")
                }

                Pill {
                    id: tileRecording
                    objectName: "tileRecording"
                    visible: tile.anyRecording
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.margins: 6
                    color: Theme.bg
                    textColor: Theme.recording
                    text: qsTr("● RECORDING")
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: "transparent"
                    border.width: tile.activeFocus ? Theme.focusWidth : 1
                    border.color: tile.activeFocus ? Theme.accent
                                                   : tileMouse.containsMouse ? Theme.borderStrong : Theme.border
                }
            }

            // The keyboard focus ring, drawn outside the box where no poster covers it.
            Rectangle {
                objectName: "tileFocusRing"
                visible: tile.activeFocus
                x: box.x - 3
                y: box.y - 3
                width: box.width + 6
                height: box.height + 6
                radius: box.radius + 3
                color: "transparent"
                border.width: Theme.focusWidth
                border.color: Theme.accent
            }

            Text {
                objectName: "tileName"
                // Left like the lines beside it, also when the name is right-to-left.
                horizontalAlignment: Text.AlignLeft
                x: box.x
                y: box.y + box.height + 6
                width: box.width - 16
                text: tile.name
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: 600
                color: Theme.text
                elide: Text.ElideRight
            }

            Text {
                objectName: "tileCount"
                x: box.x
                y: box.y + box.height + 26
                width: box.width
                text: browser.countText(tile.isSeries, tile.episodeCount)
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.muted
                elide: Text.ElideRight
            }

            Rectangle {
                objectName: "tileUnwatched"
                visible: tile.anyUnwatched
                x: box.x + box.width - width
                y: box.y + box.height + 10
                width: 10
                height: 10
                radius: 5
                color: Theme.unwatched

                // The dot says "unwatched", which is not "new since the last visit": the tip says so.
                HoverHandler { id: tileUnwatchedHover }
                PlainToolTip {
                    objectName: "tileUnwatchedTip"
                    visible: tileUnwatchedHover.hovered
                    text: browser.unwatchedTip
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "seriesList"
        anchors.fill: parent
        visible: !browser.gridMode && !browser.inSeries
        model: browser.gridMode ? null : browser.series
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false

        onMovementStarted: browser.userScrolled()

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Column {
            id: group
            required property int index
            required property string groupKey
            required property string name
            required property int episodeCount
            required property bool isSeries
            required property var posterUrl
            required property int newCount
            required property bool allOnComputer
            required property bool anyRecording
            required property bool anyUnwatched

            readonly property bool open: browser.expanded[group.groupKey] === true

            // Opened by the user, the group scrolls into view as far as it fits, its header
            // staying in sight.
            function toggleOpen() {
                browser.toggle(group.groupKey)
                if (!group.open)
                    return
                group.forceLayout()
                list.forceLayout()
                list.positionViewAtIndex(group.index, ListView.Contain)
            }

            width: list.width

            Item {
                id: header
                objectName: "groupHeader"
                width: group.width
                height: 64
                activeFocusOnTab: true

                Keys.onReturnPressed: group.toggleOpen()
                Keys.onEnterPressed: group.toggleOpen()
                Keys.onSpacePressed: group.toggleOpen()

                Rectangle {
                    anchors.fill: parent
                    color: Theme.text
                    opacity: headerMouse.containsMouse ? 0.06 : 0
                    Behavior on opacity { NumberAnimation { duration: 100 } }
                }

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.border
                }

                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.width: Theme.focusWidth
                    border.color: Theme.accent
                    visible: header.activeFocus
                }

                MouseArea {
                    id: headerMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: group.toggleOpen()
                }

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: group.open ? Glyphs.expandLess : Glyphs.expandMore
                        font.family: "Material Symbols Rounded"
                        font.pixelSize: 22
                        color: Theme.muted
                    }

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 48
                        radius: 4
                        color: Theme.surface
                        clip: true

                        PosterImage {
                            objectName: "rowPoster"
                            anchors.fill: parent
                            url: group.posterUrl
                            decodeSize: Qt.size(128, 96)
                        }
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, header.width - 12 - 64 - 22 - 64 - 96 - 10 - 4 * 12
                                           - (rowNew.visible ? rowNew.width + 12 : 0)
                                           - (rowOnComputer.visible ? rowOnComputer.width + 12 : 0))
                        spacing: 2

                        Text {
                            objectName: "rowName"
                            // Left like the lines beside it, also when the name is right-to-left.
                            horizontalAlignment: Text.AlignLeft
                            width: parent.width
                            text: group.name
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: 600
                            color: Theme.text
                            elide: Text.ElideRight
                        }

                        Text {
                            objectName: "rowCount"
                            width: parent.width
                            text: browser.countText(group.isSeries, group.episodeCount)
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.muted
                            elide: Text.ElideRight
                        }
                    }

                    Pill {
                        id: rowNew
                        objectName: "rowNewBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: group.newCount > 0
                        color: Theme.accent
                        textColor: Theme.textOnAccent
                        text: qsTr("%1 NEW").arg(group.newCount)
                    }

                    Text {
                        id: rowOnComputer
                        objectName: "rowOnComputer"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: group.allOnComputer
                        text: qsTr("✓ On computer")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: 600
                        color: Theme.success
                    }

                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: group.anyRecording
                        width: 96
                        height: rowRecording.implicitHeight

                        Text {
                            id: rowRecording
                            objectName: "rowRecording"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("● RECORDING")
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.bold: true
                            color: Theme.recording
                        }
                    }

                    Rectangle {
                        objectName: "rowUnwatched"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: group.anyUnwatched
                        width: 10
                        height: 10
                        radius: 5
                        color: Theme.unwatched

                        // The dot says "unwatched", which is not "new since the last visit": the tip says so.
                        HoverHandler { id: rowUnwatchedHover }
                        PlainToolTip {
                            objectName: "rowUnwatchedTip"
                            visible: rowUnwatchedHover.hovered
                            text: browser.unwatchedTip
                        }
                    }
                }

                IconButton {
                    objectName: "openSeriesButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 36
                    implicitHeight: 36
                    glyph: Glyphs.chevronRight
                    font.pixelSize: 20
                    tooltip: qsTr("Open series")
                    onClicked: browser.openSeries(group.groupKey)
                }
            }

            Repeater {
                model: group.open && browser.series ? browser.series.episodes(group.groupKey) : null

                delegate: Loader {
                    id: rowLoader
                    required property var model
                    width: group.width
                    sourceComponent: browser.episodeRow
                    onLoaded: rowLoader.item.rec = rowLoader.model
                }
            }
        }
    }

    // The wheel moves the views without starting a drag; it counts as the user scrolling too.
    MouseArea {
        anchors.fill: parent
        enabled: !browser.inSeries
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            browser.userScrolled()
            wheel.accepted = false
        }
    }

    SeriesView {
        id: seriesPage
        objectName: "seriesPage"
        anchors.fill: parent
        visible: browser.inSeries
        model: browser.seriesView
        episodeCard: browser.episodeCard
        onBack: browser.back()
        onDeleteAll: browser.deleteAllRequested()
    }
}
