import QtQuick
import QtQuick.Controls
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
        detailsPopup.recordingName = textOf(m.name)
        detailsPopup.recordingTitle = textOf(m.title)
        detailsPopup.recordingSeasonEpisode = textOf(m.seasonEpisode)
        detailsPopup.recordingChannel = textOf(m.channel)
        detailsPopup.recordingDescription = textOf(m.description)
        detailsPopup.recordingPath = textOf(m.path)
        detailsPopup.recordingRecordedAt = "recordedAt" in m ? m.recordedAt : null
        detailsPopup.recordingAirDate = "airDate" in m ? m.airDate : null
        detailsPopup.recordingIsSeries = m.isSeries === true
        detailsPopup.recordingPosterUrl = m.posterUrl ? m.posterUrl : ""
        detailsPopup.open()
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
        playlistGenPopup.recordingName = textOf(m.name)
        playlistGenPopup.recordingTitle = textOf(m.title)
        playlistGenPopup.genState = "running"
        playlistGenPopup.errorText = ""
        playlistGenPopup.pendingMasterUrl = masterUrl
        playlistGenPopup.pendingPath = path
        playlistGenPopup.open()
        playlistGenerator.generate(path)
    }

    function askResume(name, title, saved, target) {
        resumePopup.recordingName = textOf(name)
        resumePopup.recordingTitle = textOf(title)
        resumePopup.savedSeconds = saved
        resumePopup.actionTaken = false
        resumePopup.resumeTarget = target
        resumePopup.open()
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

    ControlsBar {
        id: bar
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

    SettingsPanel {
        id: settingsPanel
        anchors.fill: parent
        open: root.settingsOpen
    }

    DetailsPopup { id: detailsPopup; objectName: "detailsPopup" }
    HelpPopup { id: helpPopup; objectName: "helpPopup" }
    AboutPopup { id: aboutPopup; objectName: "aboutPopup" }
    ConfirmPopup { id: quitPopup; objectName: "quitPopup" }
    ResumePopup { id: resumePopup; objectName: "resumePopup" }
    PlaylistGenPopup { id: playlistGenPopup; objectName: "playlistGenPopup" }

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
                helpPopup.open()
        }
        function onAboutRequested() {
            if (root.shellShown)
                shell.showHelp(true)
            else
                aboutPopup.open()
        }
        function onFindRequested() {
            if (!root.shellShown)
                mainWindow.requestToggleLibrary()
            shell.focusSearch()
        }
        function onQuitConfirmRequested(text) {
            quitPopup.ask(text, "", qsTr("Quit"), function() { mainWindow.confirmQuit() })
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
            if (path !== playlistGenPopup.pendingPath)
                return
            playlistGenPopup.pendingPath = ""
            if (ok) {
                libraryModel.markPlaylistGenerated(path)
                const url = playlistGenPopup.pendingMasterUrl
                playlistGenPopup.close()
                recordingState.play(url, path)
            } else {
                playlistGenPopup.genState = "error"
                playlistGenPopup.errorText = error
            }
        }
    }
}
