import QtQuick
import QtQuick.Controls
import Ombrel 1.0

// The root scene: the video at the bottom, the window shell over it, then the player's bar, its
// side panel and the popups.
Item {
    id: root

    property bool firstFrameSeen: false
    property bool settingsOpen: false
    property bool barVisible: true
    property bool shellVisible: true
    readonly property bool playing: bridge.playing
    readonly property bool fullScreen: mainWindow.fullScreen
    readonly property bool watching: bridge.currentMedia.toString() !== ""
    readonly property bool playingRemote: false
    property string playedFromSourceId: "local"
    readonly property bool shellShown: !watching || shellVisible
    readonly property bool browsingList: shellShown

    function showDetails(meta) {}
    function noteActivity() { barVisible = true }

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

    AppShell {
        id: shell
        anchors.fill: parent
        visible: root.shellShown
    }
}
