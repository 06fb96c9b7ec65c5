import QtQuick
import QtQuick.Controls

// Every menu of the scene: the theme's dark panel with light labels, whatever the controls
// style would draw. Items are plain MenuItem and MenuSeparator children; they take their colours
// from this palette.
Menu {
    id: menu

    font.family: Theme.fontFamily
    font.pixelSize: 14

    palette.window: Theme.surfaceAlt
    palette.windowText: Theme.text
    palette.light: Theme.infoFill       // the highlighted item
    palette.midlight: Theme.borderStrong // the pressed item
    palette.mid: Theme.border           // separators
    palette.dark: Theme.borderStrong    // the panel's edge

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: 4
        color: menu.palette.window
        border.width: 1
        border.color: menu.palette.dark
    }
}
