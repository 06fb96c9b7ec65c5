import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The look and keyboard rule that the player's popups share: modal, centred in the scene,
// white text on a dark panel, the content in one column that scrolls once the window caps
// the height. While open it keeps mainWindow.modalOpen true so that the window's Esc and
// Find actions stay out of the way.
Popup {
    id: popup

    // A popup sits in the window's overlay, outside the shell that sets the font.
    font.family: Theme.fontFamily

    // The width while the window is wide enough; the popup never comes closer than 32 to
    // either side edge.
    property real preferredWidth: 420
    default property alias content: column.data

    // Emitted after modalOpen has been cleared on every close.
    signal dismissed()

    modal: true
    focus: true
    anchors.centerIn: parent
    padding: 24
    width: Math.min(preferredWidth, parent ? parent.width - 64 : preferredWidth)
    height: Math.min(column.implicitHeight + 48, parent ? parent.height - 64 : 600)

    palette.windowText: "white"
    palette.text: "white"
    palette.buttonText: "white"

    background: Rectangle {
        color: "#262626"
        radius: 8
        border.width: 1
        border.color: "#3a3a3a"
    }

    // Built with the popup, not deferred: the column needs its name for the alias above, and
    // given to the popup as its only child instead, the column came out taller than the popup.
    contentItem: Flickable { // qmllint disable deferred-property-id
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12
        }
    }

    onOpened: mainWindow.modalOpen = true
    onClosed: {
        mainWindow.modalOpen = false
        dismissed()
    }
}
