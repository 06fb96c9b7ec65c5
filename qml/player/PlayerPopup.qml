import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The look and keyboard rule that the player's popups share: modal, centred in the scene,
// white text on a dark panel, the content in one column that scrolls once the window caps
// the height. While open it holds the window's modal flag (ModalPopups) so that the window's Esc and
// Find actions stay out of the way.
Popup {
    id: popup

    // A popup sits in the window's overlay, outside the shell that sets the font.
    font.family: Theme.fontFamily

    // The width while the window is wide enough; the popup never comes closer than 32 to
    // either side edge.
    property real preferredWidth: 420
    default property alias content: column.data

    // The button that takes the keyboard focus on opening, so that Return answers at once.
    property Item initialFocus: null

    // Emitted on every close, once the popup has let go of the modal flag.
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

    onOpened: {
        ModalPopups.opened(popup)
        if (initialFocus && initialFocus.visible)
            initialFocus.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        ModalPopups.closed(popup)
        dismissed()
    }
    Component.onDestruction: ModalPopups.closed(popup)
}
