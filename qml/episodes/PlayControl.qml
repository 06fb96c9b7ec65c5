import QtQuick

// The play button of one recording: a glyph button in the episode rows, glyph and text on the
// cards. It only raises activated(); the row or card turns that into its own request. ATSC 3.0
// recordings cannot be played, and the reason area then says how to watch them elsewhere.
Item {
    id: control

    property var rec
    property bool boxRecording: false
    property bool labeled: false

    readonly property bool playable: !!rec && rec.atscVersion !== 3
    readonly property string label: !!rec && rec.position >= 5 && rec.watched !== true
                                    ? qsTr("Resume") : qsTr("Play")

    signal activated()

    implicitWidth: labeled ? labeledButton.implicitWidth : 36
    implicitHeight: labeled ? labeledButton.implicitHeight : 36

    IconButton {
        id: iconButton
        objectName: "iconButton"
        anchors.fill: parent
        visible: !control.labeled
        enabled: control.playable
        glyph: Glyphs.play
        font.pixelSize: 18
        tooltip: control.label
        onClicked: control.activated()
    }

    LabeledButton {
        id: labeledButton
        objectName: "labeledButton"
        anchors.fill: parent
        visible: control.labeled
        enabled: control.playable
        glyph: Glyphs.play
        text: control.label
        onClicked: control.activated()
    }

    ReasonArea {
        id: reasonArea
        objectName: "reasonArea"
        visible: !control.playable
        reason: control.boxRecording
                ? qsTr("Ombrel can't play ATSC 3.0 recordings. Download it, then export it to .mp4 to watch it in another player.")
                : qsTr("Ombrel can't play ATSC 3.0 recordings. Export it to .mp4 to watch it in another player.")
    }
}
