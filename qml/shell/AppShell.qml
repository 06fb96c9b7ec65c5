import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window frame around the screens: the source tabs, the side rail, the content area with the
// selected tab's recordings or a rail screen, the Activity drawer and the window's one toast. It
// keeps the view state (tab, rail screen, drawer, each box's scroll and series) and carries out
// what the tabs, the rail and the screens ask for; the core's answers become toasts here.
Control {
    id: shell

    signal detailsRequested(var metadata)
    signal generationRequested(string path, var masterUrl, var meta)

    property alias playError: remoteView.playError
    property string currentSourceId: "local"
    property string currentScreen: "recordings"
    property bool activityOpen: false
    // Below 1100 px the Activity drawer lies over the content instead of narrowing it.
    readonly property bool activityOverlays: width < 1100
    // Read again on every revision of the source list, so a box that moved, was renamed or
    // reported its tuners is followed.
    readonly property string currentHost: {
        sourceList.revision
        return sourceManager.hostForId(currentSourceId)
    }
    readonly property int currentTuners: {
        sourceList.revision
        return sourceManager.numTunersForId(currentSourceId)
    }
    readonly property string currentName: {
        sourceList.revision
        return sourceManager.nameForId(currentSourceId)
    }
    // Per box, for this run: {y, expanded, seriesKey, season}.
    property var boxState: ({})

    function selectSource(sourceId, reload) {
        if (sourceId !== "local" && sourceId !== "add" && sourceManager.hostForId(sourceId) === "")
            sourceId = "local"
        if (currentHost !== "")
            saveBoxState()
        if (sourceId !== currentSourceId) {
            if (sourceId === "local")
                localView.clearSearch()
            else if (sourceId !== "add")
                remoteView.clearSearch()
            remoteView.showSeries("", -2)
        }
        currentSourceId = sourceId
        currentScreen = "recordings"
        if (sourceId !== "add")
            settings.lastSource = sourceId
        if (sourceId === "add") {
            if (!discoveryService.scanning)
                discoveryService.refresh()
        } else if (currentHost !== "") {
            if (reload || remoteRecordingsModel.host !== currentHost)
                remoteRecordingsModel.load(currentHost)
            const saved = boxState[sourceId] || {}
            remoteView.expanded = saved.expanded !== undefined ? saved.expanded : {}
            remoteView.showSeries(saved.seriesKey !== undefined ? saved.seriesKey : "",
                                  saved.season !== undefined ? saved.season : -2)
            remoteView.restoreContentY(saved.y !== undefined ? saved.y : 0)
        }
    }

    function saveBoxState() {
        const state = boxState
        state[currentSourceId] = {
            "y": remoteView.contentY,
            "expanded": remoteView.expanded,
            "seriesKey": remoteView.seriesKey,
            "season": remoteView.season
        }
        boxState = state
    }

    function showHelp(about) {
        currentScreen = "help"
        if (about)
            (helpView.item as HelpView).showAbout()
    }

    function focusSearch() {
        currentScreen = "recordings"
        if (currentSourceId === "local")
            localView.focusSearch()
        else if (currentHost !== "")
            remoteView.focusSearch()
    }

    function removeBox(sourceId) {
        const host = sourceManager.hostForId(sourceId)
        if (remotePlayback.active && remotePlayback.activeHost === host)
            bridge.stop()
        if (sourceId === currentSourceId)
            selectSource("local", false)
        const state = boxState
        delete state[sourceId]
        boxState = state
        sourceManager.removeBox(sourceId)
    }

    // Fills %1, %2, ... in one pass, so a value that itself holds "%2" stays as it is.
    function fillIn(text, values) {
        return text.replace(/%(\d)/g, function(match, n) {
            return n >= 1 && n <= values.length ? values[n - 1] : match
        })
    }

    // The folder part of a path with either separator, whichever comes last.
    function folderOf(path) {
        const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"))
        return cut >= 0 ? path.substring(0, cut) : path
    }

    // What the user is told when the player could not play a media: the library's name of the
    // recording, else the name of its folder or file.
    function playFailureText(url) {
        const text = url.toString()
        if (!text.startsWith("file:"))
            return qsTr("Ombrel couldn't play the recording from the box. Check that the box is on and try again.")
        const rec = libraryModel.recordingForUrl(url)
        let name = rec.name ? String(rec.name) : ""
        if (name === "") {
            let path = decodeURIComponent(text.substring(text.indexOf(":") + 1))
            if (path.endsWith("/master.m3u8"))
                path = folderOf(path)
            name = path.substring(path.lastIndexOf("/") + 1)
        }
        return fillIn(qsTr("Ombrel couldn't play “%1”: its files are missing or unreadable."), [name])
    }

    function askPermanentDelete(paths) {
        const title = paths.length === 1 ? qsTr("Delete this recording permanently?")
                                         : qsTr("Delete %1 recordings permanently?").arg(paths.length)
        permanentPopup.get().ask(title, qsTr("That drive has no %1, so this can't be undone.").arg(mainWindow.trashName),
                           qsTr("Delete"), function() { sourceManager.deletePermanently(paths) })
    }

    // The box on screen moved to a new address (discovery) while the list still shows the old
    // one, which no box has any more: fetch it from the new address.
    onCurrentHostChanged: {
        const loaded = remoteRecordingsModel.host
        if (currentHost !== "" && loaded !== "" && loaded !== currentHost
                && sourceManager.idForHost(loaded) === "")
            remoteRecordingsModel.load(currentHost)
    }

    Component.onCompleted: selectSource(settings.lastSource, true)

    // The rename question belongs to the shell: it goes when the shell is lowered over the video.
    onVisibleChanged: {
        if (!visible && renamePopup.instance !== null)
            (renamePopup.instance as Popup).close()
    }

    font.family: Theme.fontFamily
    palette.windowText: Theme.text
    palette.text: Theme.text
    palette.buttonText: Theme.text
    padding: 0
    background: Rectangle { color: Theme.bg }

    Item {
        anchors.fill: parent

        SourceTabs {
            id: tabs
            objectName: "tabs"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: implicitHeight
            currentSourceId: shell.currentSourceId
            activityOpen: shell.activityOpen
            onActivityRequested: shell.activityOpen = !shell.activityOpen
            onSourceSelected: function(sourceId) { shell.selectSource(sourceId, true) }
            onRenameRequested: function(sourceId, displayName) {
                const popup = renamePopup.get()
                popup.sourceId = sourceId
                popup.nameText = displayName
                popup.open()
            }
            onRemoveRequested: function(sourceId, displayName) { shell.removeBox(sourceId) }
        }

        SideRail {
            id: rail
            objectName: "rail"
            anchors.left: parent.left
            anchors.top: tabs.bottom
            anchors.bottom: parent.bottom
            width: implicitWidth
            screen: shell.currentScreen
            onScreenRequested: function(screen) { shell.currentScreen = screen }
        }

        ActivityDrawer {
            id: drawer
            objectName: "drawer"
            // Over the content when the content would be left too narrow beside it.
            z: 1
            anchors.right: parent.right
            anchors.top: tabs.bottom
            anchors.bottom: parent.bottom
            width: 380
            visible: shell.activityOpen
            onVisibleChanged: {
                if (visible)
                    activity.markSeen()
            }
            onCloseRequested: shell.activityOpen = false
            onPlayRequested: function(rec) { localView.play(rec) }
        }

        Item {
            id: content
            objectName: "content"
            anchors.left: rail.right
            anchors.right: shell.activityOpen && !shell.activityOverlays ? drawer.left : parent.right
            anchors.top: tabs.bottom
            anchors.bottom: parent.bottom

            LibraryView {
                id: localView
            objectName: "localView"
                anchors.fill: parent
                visible: shell.currentScreen === "recordings" && shell.currentSourceId === "local"
                onBrowseBoxRequested: {
                    const first = sourceManager.firstBoxId()
                    shell.selectSource(first !== "" ? first : "add", true)
                }
                onDetailsRequested: function(metadata) { shell.detailsRequested(metadata) }
                onGenerationRequested: function(path, masterUrl, meta) {
                    shell.generationRequested(path, masterUrl, meta)
                }
                onNotice: function(text, isError) { toast.notify(text, isError) }
            }

            RemoteLibraryView {
                id: remoteView
            objectName: "remoteView"
                anchors.fill: parent
                visible: shell.currentScreen === "recordings" && shell.currentHost !== ""
                boxName: shell.currentName
                tunerType: shell.currentTuners >= 0 ? addView.tunerLabel(shell.currentTuners) : ""
                onDetailsRequested: function(metadata) { shell.detailsRequested(metadata) }
                onNotice: function(text, isError) { toast.notify(text, isError) }
                onRetryRequested: {
                    sourceManager.retryBox(shell.currentSourceId)
                    remoteRecordingsModel.load(shell.currentHost)
                }
                onRemoveRequested: shell.removeBox(shell.currentSourceId)
            }

            DeviceListView {
                id: addView
            objectName: "addView"
                anchors.fill: parent
                visible: shell.currentScreen === "recordings" && shell.currentSourceId === "add"
                onBoxAdded: function(sourceId) { shell.selectSource(sourceId, true) }
            }

            // The rail screens are made the first time they are chosen and kept from then on.
            Loader {
                id: remoteScreen
                readonly property bool wanted: shell.currentScreen === "remote"
                anchors.fill: parent
                visible: wanted
                active: false
                onWantedChanged: if (wanted) active = true
                sourceComponent: RemoteView {
                    objectName: "remoteScreen"
                    currentSourceId: shell.currentSourceId
                    onAddBoxRequested: shell.selectSource("add", false)
                }
            }

            Loader {
                id: settingsView
                readonly property bool wanted: shell.currentScreen === "settings"
                anchors.fill: parent
                visible: wanted
                active: false
                onWantedChanged: if (wanted) active = true
                sourceComponent: SettingsView { objectName: "settingsView" }
            }

            Loader {
                id: helpView
                readonly property bool wanted: shell.currentScreen === "help"
                anchors.fill: parent
                visible: wanted
                active: false
                onWantedChanged: if (wanted) active = true
                sourceComponent: HelpView { objectName: "helpView" }
            }

            Toast {
                id: toast
                objectName: "toast"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                width: Math.min(implicitWidth, content.width - 48)
                onUndoRequested: sourceManager.undoDelete()
            }
        }
    }

    // The shell's two questions are made when first asked.
    OnDemand {
        id: permanentPopup
        objectName: "permanentPopupMaker"
        parentItem: shell
        component: ConfirmPopup { objectName: "permanentPopup" }
    }

    OnDemand {
        id: renamePopup
        objectName: "renamePopupMaker"
        parentItem: shell
        component: renameComponent
    }

    Component {
        id: renameComponent

        Popup {
            id: renamePopupItem
            objectName: "renamePopup"

            property string sourceId: ""
            property alias nameText: renameField.text

            function commit() {
                sourceManager.renameBox(sourceId, renameField.text)
                close()
            }

            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            padding: 20
            // In the overlay, outside the shell that sets the font.
            font.family: Theme.fontFamily
            onOpened: {
                ModalPopups.opened(renamePopupItem)
                renameField.forceActiveFocus()
            }
            onClosed: ModalPopups.closed(renamePopupItem)
            Component.onDestruction: ModalPopups.closed(renamePopupItem)

            background: Rectangle {
                color: Theme.surface
                radius: 8
                border.width: 1
                border.color: Theme.borderStrong
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 12
                Label {
                    text: qsTr("Rename in Ombrel")
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Label {
                    text: qsTr("Only this app uses the new name. Leave it empty to use the box's own name.")
                    font.pixelSize: 13
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    Layout.preferredWidth: 320
                }
                TextField {
                    id: renameField
                    objectName: "renameField"
                    Layout.fillWidth: true
                    color: Theme.text
                    selectByMouse: true
                    background: Rectangle {
                        radius: 4
                        color: Theme.bg
                        border.width: renameField.activeFocus ? Theme.focusWidth : 1
                        border.color: renameField.activeFocus ? Theme.accent : Theme.borderStrong
                    }
                    onAccepted: renamePopupItem.commit()
                    onActiveFocusChanged: {
                        if (activeFocus && !renamePopupItem.visible) {
                            focus = false
                            return
                        }
                        mainWindow.textInputFocused = activeFocus
                    }
                }
                RowLayout {
                    spacing: 8
                    Layout.alignment: Qt.AlignRight
                    TextButton {
                        text: qsTr("Cancel")
                        onClicked: renamePopupItem.close()
                    }
                    TextButton {
                        objectName: "renameButton"
                        text: qsTr("Rename")
                        onClicked: renamePopupItem.commit()
                    }
                }
            }
        }
    }

    Connections {
        target: sourceManager
        function onDeleteFinished(message, canUndo, isError, noTrash) {
            if (message !== "")
                toast.show(message, canUndo, isError)
            if (noTrash.length > 0)
                shell.askPermanentDelete(noTrash)
        }
        function onUndoFinished(ok, message, canUndo) {
            toast.show(message, canUndo, !ok)
        }
    }

    Connections {
        target: remoteDownload
        function onError(message) { toast.notify(message, true) }
    }

    Connections {
        target: bridge
        // A box's stream is the streaming session's to tell, with the box's name.
        function onPlaybackFailed(url) {
            if (!remotePlayback.isStreamMedia(url))
                toast.notify(shell.playFailureText(url), true)
        }
    }

    Connections {
        target: recordingState
        function onWriteFailed(path, message) { toast.notify(message, true) }
    }

    Connections {
        target: settings
        function onWriteFailed(message) { toast.notify(message, true) }
    }

    Connections {
        target: transcoder
        function onError(message) { toast.notify(message, true) }
        function onStarted(recordingDir, name, destDir, fellBack) {
            toast.notify(shell.fillIn(fellBack ? qsTr("Your export folder wasn't found, so “%1” is exporting to %2.")
                                               : qsTr("Exporting “%1” to %2…"), [name, destDir]), false)
        }
        function onFinishedOk(name, outPath) {
            toast.notify(shell.fillIn(qsTr("Exported “%1” to %2."), [name, shell.folderOf(outPath)]), false)
        }
        // A failure takes the place of the "Exporting…" notice.
        function onJobEnded(recordingDir, outcome, detail) {
            if (outcome === 1)
                toast.notify(detail, true)
        }
    }

    Connections {
        target: activity
        function onUnseenOutcomeChanged() {
            if (drawer.visible && activity.unseenOutcome !== "")
                activity.markSeen()
        }
    }
}
