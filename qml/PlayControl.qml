import QtQuick

// The play button of one recording: a glyph button in the episode rows, glyph and text on the
// cards. It only raises activated(); the row or card turns that into its own request.
Item {
    id: control

    property var rec
    property bool boxRecording: false
    property bool labeled: false

    readonly property bool playable: !!rec && rec.atscVersion !== 3
    readonly property string label: "Play"

    signal activated()
}
