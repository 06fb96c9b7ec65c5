pragma Singleton
import QtQuick

// Counts the scene's open modal popups and keeps mainWindow.modalOpen true while any is open,
// so that closing one of two open popups leaves the flag set. Every modal popup reports its
// opening and its closing here and nowhere else writes the flag.
QtObject {
    // The popups open now; a popup counts once however often it reports.
    property var openPopups: []
    readonly property int count: openPopups.length

    function opened(popup) {
        if (openPopups.indexOf(popup) >= 0)
            return
        openPopups = openPopups.concat([popup])
        mainWindow.modalOpen = true
    }

    function closed(popup) {
        const i = openPopups.indexOf(popup)
        if (i < 0)
            return
        const rest = openPopups.slice()
        rest.splice(i, 1)
        openPopups = rest
        mainWindow.modalOpen = rest.length > 0
    }
}
