import QtQuick
import QtQuick.Controls

// The style's busy indicator drawn in the theme's muted grey, visible on the scene's black.
BusyIndicator {
    palette.dark: Theme.muted
}
