import QtQuick
import QtQuick.Controls

// A modal popup over the playing video.
Popup {
    id: root

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: mainWindow.modalOpen = true
    onClosed: mainWindow.modalOpen = false
}
