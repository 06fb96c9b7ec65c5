import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One remembered box's recordings, grouped into series, with a search band and three filter
// chips. One instance serves every box tab: the box shown is the one the recordings model is
// bound to. The view streams recordings itself, has downloads and deletes carried out by the box
// recordings' actions (which ask for a recordings folder and refuse a delete as they see fit),
// and passes details up.
Rectangle {
    id: root

    property string boxName: ""
    property string tunerType: ""
    property string playError: ""
    property string errorText: ""
    property alias expanded: browser.expanded
    property real pendingContentY: -1

    readonly property bool loading: remoteRecordingsModel.loading
    readonly property int recCount: remoteRecordingsModel.count
    readonly property int visibleCount: remoteRecordingsFilter.count
    readonly property bool hiddenByFilter: recCount > 0 && visibleCount === 0
    readonly property bool searching: searchBand.text.length > 0
    readonly property int allChip: 0
    readonly property int newChip: 1
    readonly property int notOnComputerChip: 2
    readonly property bool chipOn: remoteRecordingsFilter.chip !== allChip
    readonly property bool showOffline: remoteRecordingsModel.offline && !loading
    readonly property real contentY: browser.contentY
    readonly property string seriesKey: boxSeries.seriesView.key
    readonly property int season: boxSeries.seriesView.season

    signal detailsRequested(var metadata)
    signal retryRequested()
    signal removeRequested()
    signal notice(string text, bool isError)

    function clearSearch() {
        searchBand.text = ""
        remoteRecordingsFilter.chip = allChip
    }

    function focusSearch() {
        if (browser.inSeries)
            browser.back()
        if (!searchBand.visible)
            return
        searchBand.focusField()
    }

    function showSeries(key, season) {
        browser.showSeries(key, season)
    }

    function restoreContentY(y) {
        pendingContentY = y
        applyContentYLater.restart()
    }

    function applyContentY() {
        if (pendingContentY < 0)
            return
        const f = browser.flickable
        if (!f)
            return
        f.contentY = Math.max(0, Math.min(pendingContentY, f.contentHeight - f.height))
    }

    function play(rec) {
        playError = ""
        // The box streams by play id; a recording it listed without one cannot be asked for.
        if (!rec.playId) {
            playError = qsTr("The box listed this recording without an id, so it can't be played from here.")
            return
        }
        const host = remoteRecordingsModel.host
        sourceManager.markSeen(host, [rec.playId])
        remotePlayback.play(host, rec.playId, remoteRecordingsModel.instance, rec.position,
                            rec.duration, rec.name, rec.title)
    }

    // Deletes recordings of this box; a refusal's sentence goes to the toast.
    function remove(playIds, basenames) {
        const refusal = boxRecordingActions.deleteRecordings(remoteRecordingsModel.host, playIds,
                                                             basenames)
        if (refusal.length > 0)
            notice(refusal, true)
    }

    // Downloads one recording; without a recordings folder the user is asked for one first.
    function requestDownload(host, basename, numBytes, name) {
        boxRecordingActions.download(host, basename, numBytes, name)
    }

    color: Theme.bg
    palette.windowText: Theme.text
    palette.text: Theme.text
    palette.buttonText: Theme.text

    Connections {
        target: remoteRecordingsModel
        function onLoadFinished(ok, error) {
            root.errorText = ok ? "" : error
            applyContentYLater.restart()
        }
        function onHostChanged() {
            root.clearSearch()
            root.errorText = ""
        }
    }
    // The delegate that had the focus may be gone: the keyboard comes back to the page.
    Connections {
        target: boxRecordingActions
        function onFolderPickerClosed() {
            root.forceActiveFocus()
        }
    }
    Connections {
        target: remoteRecordingsFilter
        function onChipChanged() {
            browser.resetCurrent()
            root.pendingContentY = -1
        }
    }
    Connections {
        target: boxSeries
        function onModelReset() {
            applyContentYLater.restart()
        }
    }

    // Applies the scroll position one pass of the event loop later, once the list has its rows
    // (a zero timer: asked twice, it applies once).
    Timer {
        id: applyContentYLater
        interval: 0
        onTriggered: root.applyContentY()
    }

    // The play-error banner closes by itself.
    Timer {
        objectName: "playErrorTimer"
        interval: 6000
        running: root.playError.length > 0
        onTriggered: root.playError = ""
    }

    // Takes every click that no control takes, so nothing reaches the screens beneath.
    MouseArea {
        anchors.fill: parent
    }

    ViewHeader {
        id: header

        Label {
            objectName: "subtitle"
            Layout.fillWidth: true
            text: root.tunerType.length > 0
                  ? qsTr("%1 · %2").arg(remoteRecordingsModel.host).arg(root.tunerType)
                  : remoteRecordingsModel.host
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 13
        }

        ThemedBusyIndicator {
            objectName: "headerBusy"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            visible: root.loading
            running: root.loading
        }

        IconButton {
            objectName: "modeToggle"
            visible: root.recCount > 0 && !browser.inSeries
            implicitWidth: 36
            implicitHeight: 32
            font.pixelSize: 18
            glyph: browser.gridMode ? Glyphs.viewList : Glyphs.gridView
            tooltip: browser.gridMode ? qsTr("Show as list") : qsTr("Show as grid")
            onClicked: browser.setGridMode(!browser.gridMode)
        }

        TextButton {
            objectName: "refreshButton"
            enabled: !root.loading && !remoteRecordingsModel.addressRefused
            text: qsTr("Refresh")
            onClicked: remoteRecordingsModel.load(remoteRecordingsModel.host)
        }
    }

    Rectangle {
        id: banner
        objectName: "playErrorBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        visible: root.playError.length > 0
        height: visible ? 40 : 0
        color: Theme.errorFill

        Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: root.playError
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: 13
        }
    }

    // A listing that failed while the old list stays on screen: the reason, and a way to retry.
    Rectangle {
        id: listBanner
        objectName: "listErrorBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: banner.bottom
        visible: root.errorText.length > 0 && root.recCount > 0 && !root.showOffline
                 && !root.loading
        height: visible ? Math.max(44, listErrorRow.implicitHeight + 12) : 0
        color: Theme.errorFill

        RowLayout {
            id: listErrorRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 12

            Label {
                objectName: "listErrorText"
                Layout.fillWidth: true
                text: root.errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: 13
            }
            TextButton {
                objectName: "listRetryButton"
                text: qsTr("Retry")
                onClicked: remoteRecordingsModel.load(remoteRecordingsModel.host)
            }
        }
    }

    SearchBand {
        id: searchBand
        objectName: "searchBand"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: listBanner.bottom
        visible: root.recCount > 0 && !browser.inSeries

        onTextChanged: {
            remoteRecordingsFilter.filterText = text
            browser.resetCurrent()
            root.pendingContentY = -1
        }

        FilterChip {
            objectName: "chipAll"
            Layout.leftMargin: 8
            value: root.allChip
            text: qsTr("All")
        }
        FilterChip {
            objectName: "chipNew"
            value: root.newChip
            text: qsTr("New since last visit")
        }
        FilterChip {
            objectName: "chipNotOnComputer"
            value: root.notOnComputerChip
            text: qsTr("Not on this computer")
        }
    }

    component FilterChip: Button {
        id: chip
        // Return and Enter press it like Space.
        Keys.onReturnPressed: chip.clicked()
        Keys.onEnterPressed: chip.clicked()

        property int value: 0
        readonly property bool selected: remoteRecordingsFilter.chip === value

        Layout.alignment: Qt.AlignVCenter
        implicitHeight: 30
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: 13
        font.weight: selected ? Font.DemiBold : Font.Normal

        contentItem: Label {
            text: chip.text
            font: chip.font
            color: chip.selected || chip.hovered ? Theme.text : Theme.muted
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: chip.selected ? Theme.bg : "transparent"
            border.width: 1
            border.color: chip.selected ? Theme.accent : Theme.borderStrong
            FocusRing {
                shown: chip.visualFocus
                outset: 3
            }
        }

        onClicked: remoteRecordingsFilter.chip = value
    }

    // A box without rows yet, while it lists.
    ColumnLayout {
        objectName: "loadingPanel"
        visible: root.loading && root.recCount === 0
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 420)
        spacing: 16

        ThemedBusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            running: parent.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Loading recordings…")
            font.pixelSize: 16
            opacity: 0.8
        }
    }

    ColumnLayout {
        objectName: "emptyPanel"
        visible: !root.loading && root.visibleCount === 0 && !root.showOffline && !browser.inSeries
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 460)
        spacing: 12

        Label {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            text: {
                if (root.errorText.length > 0)
                    return qsTr("Couldn't load recordings")
                if (root.chipOn && root.hiddenByFilter)
                    return qsTr("No recordings match.")
                if (root.searching && root.hiddenByFilter)
                    return qsTr("No recordings match \"%1\"").arg(searchBand.text)
                if (root.hiddenByFilter)
                    return qsTr("No recordings match the current filters")
                return qsTr("No recordings")
            }
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
        Label {
            objectName: "emptyMessage"
            Layout.fillWidth: true
            text: {
                if (root.errorText.length > 0)
                    return root.errorText
                if (root.chipOn && root.hiddenByFilter && !root.searching)
                    return remoteRecordingsFilter.chip === root.newChip
                            ? qsTr("Nothing new since your last visit.")
                            : qsTr("Everything on this box is on this computer.")
                if (root.searching && root.hiddenByFilter)
                    return qsTr("Try a shorter query, or part of the show's name.")
                if (root.hiddenByFilter)
                    return qsTr("Every recording on this device is ATSC 3.0. Turn on Settings ▸ Show ATSC 3.0 recordings to see them.")
                return qsTr("This device has no recordings to show.")
            }
            textFormat: Text.PlainText
            font.pixelSize: 13
            opacity: 0.7
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        TextButton {
            objectName: "emptyRetryButton"
            Layout.alignment: Qt.AlignHCenter
            visible: !root.hiddenByFilter
            text: qsTr("Retry")
            onClicked: remoteRecordingsModel.load(remoteRecordingsModel.host)
        }
        TextButton {
            objectName: "emptyClearButton"
            Layout.alignment: Qt.AlignHCenter
            visible: (root.searching || root.chipOn) && root.hiddenByFilter
            text: root.chipOn ? qsTr("Clear") : qsTr("Clear search")
            onClicked: root.clearSearch()
        }
    }

    ColumnLayout {
        objectName: "offlinePanel"
        visible: root.showOffline
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 460)
        spacing: 12

        // A box whose stored address is refused is never contacted: it says what to do instead.
        Label {
            objectName: "offlineTitle"
            Layout.fillWidth: true
            text: remoteRecordingsModel.addressRefused
                  ? qsTr("%1's address needs fixing").arg(root.boxName)
                  : remoteRecordingsModel.otherDevice
                  ? qsTr("Another Orvane is at %1 now.").arg(remoteRecordingsModel.host)
                  : root.boxName === remoteRecordingsModel.host
                  ? qsTr("Can't reach %1.").arg(root.boxName)
                  : qsTr("Can't reach %1 (%2).").arg(root.boxName).arg(remoteRecordingsModel.host)
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "offlineMessage"
            Layout.fillWidth: true
            text: remoteRecordingsModel.addressRefused
                  ? qsTr("Its stored address “%1” is not a valid IPv4 address, so Ombrel doesn't contact it. Remove this box, then add the device again on the Add Orvane tab: pick it in the list or type its address.").arg(remoteRecordingsModel.host)
                  : remoteRecordingsModel.otherDevice
                  ? qsTr("%1's recordings are not shown while another box answers at its address. Remove %1 and add the new box, or Retry once %1 is back.").arg(root.boxName)
                  : qsTr("Make sure the box is on and connected to the same network as this computer.")
            textFormat: Text.PlainText
            font.pixelSize: 13
            opacity: 0.7
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            TextButton {
                objectName: "offlineRetryButton"
                visible: !remoteRecordingsModel.addressRefused
                text: qsTr("Retry")
                onClicked: root.retryRequested()
            }
            TextButton {
                objectName: "offlineRemoveButton"
                text: qsTr("Remove")
                onClicked: root.removeRequested()
            }
        }
    }

    SeriesBrowser {
        id: browser
        objectName: "browser"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchBand.bottom
        anchors.bottom: parent.bottom
        visible: !root.showOffline && (browser.inSeries ? root.recCount > 0 : root.visibleCount > 0)
        series: boxSeries
        loading: root.loading
        seenHost: remoteRecordingsModel.host

        episodeRow: Component {
            BoxEpisodeRow {
                onPlayRequested: root.play(rec)
                onDeleteRequested: root.remove([rec.playId], [rec.driveBasename])
                onDownloadRequested: (host, basename, numBytes, name) =>
                                     root.requestDownload(host, basename, numBytes, name)
                onDetailsRequested: metadata => root.detailsRequested(metadata)
            }
        }

        episodeCard: Component {
            EpisodeCard {
                id: card
                boxRecording: true
                isNew: !!card.rec && (card.rec.isNew === true
                                      || browser.newAtOpen[card.rec.playId] === true)
                onPlayRequested: root.play(rec)
                onDeleteRequested: root.remove([rec.playId], [rec.driveBasename])
                onDetailsRequested: metadata => root.detailsRequested(metadata)

                DownloadControl {
                    labeled: true
                    rec: card.rec
                    onDownloadRequested: (host, basename, numBytes, name) =>
                                         root.requestDownload(host, basename, numBytes, name)
                }
            }
        }

        onUserScrolled: root.pendingContentY = -1
        onDeleteAllRequested: root.remove(boxSeries.seriesView.seriesValues("playId"),
                                          boxSeries.seriesView.seriesValues("driveBasename"))
    }
}
