import QtQuick
import Ombrel 1.0

// The root scene: the video at the bottom, then the splash, the window shell, the player's bar,
// its side panel and the popups. It owns the player/browse state, starts playback when the core
// reports a recording ready, carries out the window's requests and hides the bar when idle.
Item {
    id: root

    property bool firstFrameSeen: false
    property bool settingsOpen: false
    property bool barVisible: true
    property bool shellVisible: true
    readonly property bool playing: bridge.playing
    readonly property bool fullScreen: mainWindow.fullScreen
    readonly property bool watching: bridge.currentMedia.toString() !== ""
    readonly property bool playingRemote: remotePlayback.active
    property string playedFromSourceId: "local"
    readonly property bool shellShown: !watching || shellVisible
    readonly property bool browsingList: shellShown

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function showDetails(meta) {
        const m = meta || {}
        const popup = detailsPopup.get()
        popup.recordingName = textOf(m.name)
        popup.recordingTitle = textOf(m.title)
        popup.recordingSeasonEpisode = textOf(m.seasonEpisode)
        popup.recordingChannel = textOf(m.channel)
        popup.recordingDescription = textOf(m.description)
        popup.recordingPath = textOf(m.path)
        popup.recordingRecordedAt = "recordedAt" in m ? m.recordedAt : null
        popup.recordingAirDate = "airDate" in m ? m.airDate : null
        popup.recordingIsSeries = m.isSeries === true
        popup.recordingPosterUrl = m.posterUrl ? m.posterUrl : ""
        popup.open()
    }

    // The bar's details button: the stream's row on the box, else the library's row of the media.
    function showCurrentDetails() {
        if (playingRemote)
            showDetails(remoteRecordingsModel.recordingForPlayId(remotePlayback.activePlayId))
        else
            showDetails(libraryModel.recordingForUrl(bridge.currentMedia))
    }

    function noteActivity() {
        barVisible = true
        if (playing && !settingsOpen)
            idleTimer.restart()
        else
            idleTimer.stop()
    }

    function toggleShell() {
        if (!watching)
            return
        if (shellVisible) {
            shellVisible = false
        } else {
            shell.selectSource(playedFromSourceId, false)
            shellVisible = true
            settingsOpen = false
        }
    }

    function startGeneration(path, masterUrl, meta) {
        const m = meta || {}
        const popup = playlistGenPopup.get()
        popup.recordingName = textOf(m.name)
        popup.recordingTitle = textOf(m.title)
        popup.genState = "running"
        popup.errorText = ""
        popup.pendingMasterUrl = masterUrl
        popup.pendingPath = path
        popup.open()
        playlistGenerator.generate(path)
    }

    function askResume(name, title, saved, target) {
        const popup = resumePopup.get()
        popup.recordingName = textOf(name)
        popup.recordingTitle = textOf(title)
        popup.savedSeconds = saved
        popup.actionTaken = false
        popup.resumeTarget = target
        popup.open()
    }

    // Opens the media and lowers the shell in one go, before the player reports it plays.
    function startPlayback(url, startSeconds, fromSourceId) {
        bridge.openAt(url, startSeconds)
        firstFrameSeen = false
        shellVisible = false
        playedFromSourceId = fromSourceId
    }

    // A list raised over a playing video pauses it; lowering the list does not resume it.
    onBrowsingListChanged: {
        if (browsingList && bridge.playing)
            bridge.pause()
    }

    Binding {
        target: mainWindow
        property: "browsingList"
        value: root.browsingList
    }
    Binding {
        target: mainWindow
        property: "blankCursor"
        value: root.fullScreen && root.watching && !root.shellVisible && !root.barVisible
    }

    Timer {
        id: idleTimer
        objectName: "idleTimer"
        interval: 2500
        repeat: false
        onTriggered: {
            if (root.playing && !root.settingsOpen)
                root.barVisible = false
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VlcVideoItem {
        id: video
        anchors.fill: parent
        player: bridge
        onFirstFrameReceived: root.firstFrameSeen = true
    }

    SplashLayer {
        id: splash
        objectName: "splash"
        anchors.fill: parent
        opacity: root.watching && !root.shellVisible && !root.firstFrameSeen ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    AppShell {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        visible: root.shellShown
        onDetailsRequested: function(metadata) { root.showDetails(metadata) }
        onGenerationRequested: function(path, masterUrl, meta) {
            root.startGeneration(path, masterUrl, meta)
        }
    }

    // The bar and the side panel belong to watching: each is made in its layer the first time
    // media is loaded, and kept from then on.
    Item {
        id: barLayer
        anchors.fill: parent
    }
    OnDemand {
        id: bar
        objectName: "barMaker"
        parentItem: barLayer
        component: ControlsBar {
            objectName: "bar"
            floating: root.fullScreen
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: root.fullScreen ? Math.max(40, (root.width - 1400) / 2) : 0
            anchors.rightMargin: anchors.leftMargin
            anchors.bottomMargin: root.fullScreen ? 60 : 0
            height: root.fullScreen ? 80 : 72
            opacity: root.watching && root.barVisible && !root.shellVisible ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            onInfoRequested: root.showCurrentDetails()
        }
    }

    Item {
        id: settingsPanelLayer
        anchors.fill: parent
    }
    OnDemand {
        id: settingsPanel
        objectName: "settingsPanelMaker"
        parentItem: settingsPanelLayer
        component: SettingsPanel {
            anchors.fill: parent
            open: root.settingsOpen
        }
    }

    function makePlayerLayers() {
        if (watching) {
            bar.get()
            settingsPanel.get()
        }
    }
    onWatchingChanged: makePlayerLayers()
    Component.onCompleted: makePlayerLayers()

    // The popups are made when first opened, each once; made after every other layer, they sit
    // above them all. Each holder carries its popup's name with "Maker" appended.
    OnDemand {
        id: detailsPopup
        objectName: "detailsPopupMaker"
        parentItem: root
        component: DetailsPopup { objectName: "detailsPopup" }
    }
    OnDemand {
        id: helpPopup
        objectName: "helpPopupMaker"
        parentItem: root
        component: HelpPopup { objectName: "helpPopup" }
    }
    OnDemand {
        id: aboutPopup
        objectName: "aboutPopupMaker"
        parentItem: root
        component: AboutPopup { objectName: "aboutPopup" }
    }
    OnDemand {
        id: quitPopup
        objectName: "quitPopupMaker"
        parentItem: root
        component: ConfirmPopup { objectName: "quitPopup" }
    }
    OnDemand {
        id: resumePopup
        objectName: "resumePopupMaker"
        parentItem: root
        component: ResumePopup { objectName: "resumePopup" }
    }
    OnDemand {
        id: playlistGenPopup
        objectName: "playlistGenPopupMaker"
        parentItem: root
        component: PlaylistGenPopup { objectName: "playlistGenPopup" }
    }

    Connections {
        target: bridge
        function onPlayingChanged() { root.noteActivity() }
        function onCurrentMediaChanged() {
            if (root.watching) {
                root.firstFrameSeen = false
                root.shellVisible = false
            } else {
                root.settingsOpen = false
            }
        }
        function onPlaybackEnded() { shell.selectSource(root.playedFromSourceId, false) }
        function onPlaybackFailed(url) { shell.selectSource(root.playedFromSourceId, false) }
    }

    Connections {
        target: mainWindow
        function onPointerActivity() { root.noteActivity() }
        function onSettingsToggleRequested() {
            root.settingsOpen = !root.settingsOpen
            root.noteActivity()
        }
        function onLibraryToggleRequested() { root.toggleShell() }
        function onHelpRequested() {
            if (root.shellShown)
                shell.showHelp(false)
            else
                helpPopup.get().open()
        }
        function onAboutRequested() {
            if (root.shellShown)
                shell.showHelp(true)
            else
                aboutPopup.get().open()
        }
        function onFindRequested() {
            if (!root.shellShown)
                mainWindow.requestToggleLibrary()
            shell.focusSearch()
        }
        function onQuitConfirmRequested(text) {
            quitPopup.get().ask(text, "", qsTr("Quit"), function() { mainWindow.confirmQuit() })
        }
    }

    Connections {
        target: recordingState
        function onResumeRequested(url, savedSeconds) {
            const rec = libraryModel.recordingForUrl(url)
            root.askResume(rec.name, rec.title, savedSeconds, recordingState)
        }
        function onPlayReady(url, startSeconds) { root.startPlayback(url, startSeconds, "local") }
    }

    Connections {
        target: remotePlayback
        function onResumeRequested(name, title, savedSeconds) {
            root.askResume(name, title, savedSeconds, remotePlayback)
        }
        function onPlayReady(url, startSeconds) {
            bridge.stop()
            root.startPlayback(url, startSeconds,
                               sourceManager.idForHost(remoteRecordingsModel.host))
        }
        function onError(message) { shell.playError = message }
    }

    Connections {
        target: playlistGenerator
        function onFinished(ok, path, error) {
            // No popup yet: no generation was started here (an export's).
            const popup = playlistGenPopup.instance as PlaylistGenPopup
            if (popup === null || path !== popup.pendingPath)
                return
            popup.pendingPath = ""
            if (ok) {
                libraryModel.markPlaylistGenerated(path)
                const url = popup.pendingMasterUrl
                popup.close()
                recordingState.play(url, path)
            } else {
                popup.genState = "error"
                popup.errorText = error
            }
        }
    }
}
