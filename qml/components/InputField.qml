import QtQuick
import QtQuick.Controls

// A text field of the source screens: light text on the window's black, an accent outline while
// it has the keyboard focus. While focused it holds the window's text-input flag, so that the
// player keys type into it; it gives the focus up at once when it receives it while hidden (a
// closing popup may hand focus back to it after its screen was hidden) and loses it when hidden.
TextField {
    id: field

    color: Theme.text
    placeholderTextColor: Theme.muted
    selectByMouse: true

    background: Rectangle {
        implicitHeight: 32
        radius: 4
        color: Theme.bg
        border.width: field.activeFocus ? Theme.focusWidth : 1
        border.color: field.activeFocus ? Theme.accent : Theme.borderStrong
    }

    onActiveFocusChanged: {
        if (activeFocus && !visible) {
            focus = false
            return
        }
        mainWindow.textInputFocused = activeFocus
    }
    onVisibleChanged: {
        if (!visible && activeFocus)
            focus = false
    }
}
