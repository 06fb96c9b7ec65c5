import QtQuick
import QtQuick.Controls

// The window frame around the screens: the source tabs, the side rail, the content area with the
// selected tab's recordings or a rail screen, the Activity drawer and the window's one toast.
Control {
    id: shell

    signal detailsRequested(var metadata)
    signal generationRequested(string path, var masterUrl, var meta)

    property string playError: ""
    property string currentSourceId: "local"
    property string currentScreen: "recordings"
    property bool activityOpen: false
    readonly property string currentHost: ""
    readonly property int currentTuners: -1
    readonly property string currentName: ""
    property var boxState: ({})

    function selectSource(sourceId, reload) {
        currentSourceId = sourceId
        currentScreen = "recordings"
    }
    function showHelp(about) { currentScreen = "help" }
    function focusSearch() { currentScreen = "recordings" }
    function removeBox(sourceId) {}

    padding: 0
    background: Rectangle { color: "#000000" }
    contentItem: Item {
        SourceTabs {
            id: tabs
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: implicitHeight
            currentSourceId: shell.currentSourceId
            activityOpen: shell.activityOpen
        }
        SideRail {
            id: rail
            anchors.left: parent.left
            anchors.top: tabs.bottom
            anchors.bottom: parent.bottom
            width: implicitWidth
            screen: shell.currentScreen
        }
    }
}
