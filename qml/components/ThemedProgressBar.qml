import QtQuick
import QtQuick.Controls

// A progress bar whose done part is the accent on a dark track, so that it reads the right way
// round on the scene's black; the style's own animation of an indeterminate bar is kept.
ProgressBar {
    palette.dark: Theme.accent        // the done part (and the moving block)
    palette.midlight: Theme.borderStrong // the track
}
