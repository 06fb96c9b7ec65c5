import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window's single message line. A message lives 8 s unless hovered, replaced, dismissed
// or answered with Undo; a plain notice never pushes out a message that offers Undo but
// waits behind it (only the latest such notice is kept).
Rectangle {
    id: toast

    property string text: ""
    property bool canUndo: false
    property bool isError: false
    property var waiting: null

    signal undoRequested()

    function show(text, canUndo, isError) {
        toast.text = text
        toast.canUndo = canUndo
        toast.isError = isError
        restartTimer()
    }

    // Its own showing state, not `visible`: the toast is still up while the shell that holds it
    // is hidden over the video.
    readonly property bool showing: text.length > 0

    function notify(text, isError) {
        if (showing && canUndo)
            waiting = { "text": text, "isError": isError }
        else
            show(text, false, isError)
    }

    function hide() {
        hideTimer.stop()
        text = ""
        canUndo = false
        if (waiting !== null) {
            const next = waiting
            waiting = null
            show(next.text, false, next.isError)
        }
    }

    // The pointer resting on the toast or the keyboard on its Undo holds it.
    readonly property bool held: hover.hovered || (undoButton.visible && undoButton.visualFocus)

    function restartTimer() {
        if (held)
            hideTimer.stop()
        else
            hideTimer.restart()
    }

    visible: showing
    color: isError ? Theme.errorFill : Theme.infoFill
    radius: 6
    border.width: 1
    border.color: Theme.borderStrong
    implicitWidth: row.implicitWidth + 24
    implicitHeight: Math.max(44, row.implicitHeight + 16)
    height: implicitHeight

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: 8000
        onTriggered: toast.hide()
    }

    // The timer rests while the pointer is on the toast or Undo has the keyboard focus, and
    // starts afresh when neither holds it any more.
    HoverHandler {
        id: hover
    }
    onHeldChanged: {
        if (held)
            hideTimer.stop()
        else if (toast.showing)
            hideTimer.restart()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        Text {
            objectName: "messageText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: toast.text
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        AbstractButton {
            id: undoButton
            // Return and Enter press it like Space.
            Keys.onReturnPressed: undoButton.clicked()
            Keys.onEnterPressed: undoButton.clicked()
            objectName: "undoButton"
            Layout.alignment: Qt.AlignVCenter
            visible: toast.canUndo
            text: qsTr("Undo")
            implicitHeight: 30
            implicitWidth: Math.max(64, implicitContentWidth + 24)
            onClicked: {
                toast.hide()
                toast.undoRequested()
            }

            background: Rectangle {
                radius: 4
                color: undoButton.pressed ? Qt.darker(Theme.accent, 1.15) : Theme.accent
                FocusRing {
                    objectName: "focusRing"
                    shown: undoButton.visualFocus
                    outset: 3
                }
            }
            contentItem: Text {
                text: undoButton.text
                color: Theme.textOnAccent
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        IconButton {
            objectName: "dismissButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 30
            implicitHeight: 30
            font.pixelSize: 16
            glyph: Glyphs.cancel
            tooltip: qsTr("Dismiss")
            onClicked: toast.hide()
        }
    }
}
