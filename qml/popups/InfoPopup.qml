import QtQuick
import QtQuick.Controls

// The frame shared by the help and about popups over a playing video: modal, centred in the
// scene with at least 32 px to every edge, as tall as its content allows, and holding the
// window's modal flag while open so that Esc reaches the popup.
Popup {
    id: root

    // A popup sits in the window's overlay, outside the shell that sets the font.
    font.family: Theme.fontFamily

    // Width cap; the popup is never wider than its parent less 64 px.
    property real maxWidth: 560
    // Natural height of what the popup shows, without its 24 px insets.
    property real naturalContentHeight: contentHeight

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24

    width: parent ? Math.min(maxWidth, parent.width - 64) : maxWidth - 64
    height: Math.min(naturalContentHeight + 48, parent ? parent.height - 64 : 536)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    palette.windowText: "white"
    palette.text: "white"
    palette.buttonText: "white"

    background: Rectangle {
        color: "#262626"
        radius: 8
        border.width: 1
        border.color: "#3a3a3a"
    }

    // The button that takes the keyboard focus on opening, so that Return closes at once.
    property Item initialFocus: null

    // The item that had the keyboard focus when the popup opened gets it back on close.
    property Item focusBeforeOpen: null

    onAboutToShow: focusBeforeOpen = parent ? parent.Window.activeFocusItem : null
    onOpened: {
        ModalPopups.opened(root)
        if (initialFocus)
            initialFocus.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onDestruction: ModalPopups.closed(root)
    onClosed: {
        ModalPopups.closed(root)
        if (focusBeforeOpen)
            focusBeforeOpen.forceActiveFocus()
        focusBeforeOpen = null
    }
}
