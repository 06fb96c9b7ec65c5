pragma Singleton
import QtQuick

// The window's visual tokens. Screens take every colour, the font and the shell's fixed
// sizes from here.
QtObject {
    readonly property color bg: "#000000"
    readonly property color surface: "#0F0F12"
    readonly property color surfaceAlt: "#151515"
    readonly property color border: "#2A2A2A"
    readonly property color borderStrong: "#3A3A3A"
    readonly property color text: "#F2F2F2"
    readonly property color muted: "#A3A3A3"
    readonly property color accent: "#F26A21"
    readonly property color textOnAccent: "#111111"
    readonly property color episodeTitle: "#F5C37A"
    readonly property color unwatched: "#4D7CFF"
    readonly property color recording: "#FF5A4F"
    readonly property color success: "#3FBF6F"
    readonly property color errorFill: "#5A2020"
    readonly property color successFill: "#1F4D2A"
    readonly property color infoFill: "#2E2E2E"

    readonly property string fontFamily: "Fira Sans"
    readonly property int focusWidth: 2
    readonly property int headerHeight: 56
    readonly property int railWidth: 88
}
