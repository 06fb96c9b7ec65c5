import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Recording.js" as Recording

// One recording as a card on the series page: title and marks, channel, time and episode, an
// optional origin line, the watch progress with the length, and Play, the owner's controls,
// Details and Delete. It carries out nothing itself: it raises signals, and the view that
// created it acts on them.
Item {
    id: card

    property var rec
    property bool boxRecording: false
    property string origin: ""
    property bool isNew: false
    default property alias actions: actionSlot.data

    readonly property bool hasProgress: !!rec && (rec.watched === true
                                                  || (rec.position > 0 && rec.duration > 0))

    signal playRequested()
    signal detailsRequested(var metadata)
    signal deleteRequested()

    width: parent ? parent.width : 0
    height: content.implicitHeight + 32

    // Channel, recording time and season/episode, each only when the recording has it.
    function detailsLine(r) {
        if (!r)
            return ""
        var parts = []
        if (r.channel)
            parts.push(r.channel)
        var at = r.recordedAt
        if (at !== undefined && at !== null && !isNaN(new Date(at).getTime()))
            parts.push(Qt.formatDateTime(at, "ddd MMM d, yyyy · h:mm AP"))
        if (r.seasonEpisode)
            parts.push(r.seasonEpisode)
        return parts.join(" · ")
    }

    Rectangle {
        id: panel
        objectName: "panel"
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        radius: 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        RowLayout {
            id: titleRow
            Layout.fillWidth: true
            spacing: 8

            Label {
                id: titleLabel
                objectName: "titleLabel"
                // Left like the lines beside it, also when the name is right-to-left.
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: Recording.displayTitle(card.rec)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.episodeTitle
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }

            Rectangle {
                id: newBadge
                objectName: "newBadge"
                visible: card.isNew
                implicitWidth: newText.implicitWidth + 10
                implicitHeight: newText.implicitHeight + 4
                radius: 3
                color: Theme.accent

                Label {
                    id: newText
                    anchors.centerIn: parent
                    text: qsTr("NEW")
                    color: Theme.textOnAccent
                    font.pixelSize: 11
                    font.bold: true
                }
            }

            Label {
                id: onComputerMark
                objectName: "onComputerMark"
                visible: !!card.rec && card.rec.onComputer === true
                text: qsTr("✓ On this computer")
                color: Theme.success
                font.pixelSize: 11
                font.bold: true
            }

            Label {
                id: copyOnComputerMark
                objectName: "copyOnComputerMark"
                visible: !!card.rec && card.rec.onComputer !== true && card.rec.copyOnComputer === true
                text: qsTr("A copy seems to be on this computer")
                color: Theme.muted
                font.pixelSize: 11
            }

            Label {
                id: recordingMark
                objectName: "recordingMark"
                visible: !!card.rec && card.rec.isRecording === true
                text: qsTr("● RECORDING")
                color: Theme.recording
                font.pixelSize: 11
                font.bold: true
            }

            Rectangle {
                id: atscBadge
                objectName: "atscBadge"
                visible: !!card.rec && card.rec.atscVersion === 3
                implicitWidth: atscText.implicitWidth + 10
                implicitHeight: atscText.implicitHeight + 4
                radius: 3
                color: "transparent"
                border.width: 1
                border.color: Theme.borderStrong

                Label {
                    id: atscText
                    anchors.centerIn: parent
                    text: qsTr("ATSC 3.0")
                    color: Theme.muted
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }

        Label {
            id: detailsLabel
            objectName: "detailsLabel"
            Layout.fillWidth: true
            text: card.detailsLine(card.rec)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 12
        }

        Label {
            id: originLabel
            objectName: "originLabel"
            // Left like the lines beside it, also when the name is right-to-left.
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            visible: card.origin.length > 0
            text: card.origin
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 12
        }

        RowLayout {
            id: progressRow
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                id: track
                objectName: "track"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                implicitHeight: 4
                radius: 2
                color: Theme.border

                Rectangle {
                    id: fill
                    objectName: "fill"
                    visible: card.hasProgress
                    height: parent.height
                    radius: 2
                    width: !card.hasProgress ? 0
                           : card.rec.watched === true ? track.width
                           : track.width * Math.min(1, card.rec.position / card.rec.duration)
                    color: card.hasProgress && card.rec.watched === true ? Theme.muted : Theme.recording
                }
            }

            Label {
                id: lengthLabel
                objectName: "lengthLabel"
                visible: text.length > 0
                text: !!card.rec ? Recording.fmtDuration(card.rec.duration) : ""
                color: Theme.muted
                font.pixelSize: 12
            }
        }

        // The buttons wrap onto further lines when the card is narrow (the Activity drawer open).
        Flow {
            id: buttonRow
            objectName: "buttonRow"
            Layout.topMargin: 4
            Layout.fillWidth: true
            spacing: 8

            PlayControl {
                id: playControl
                objectName: "playControl"
                labeled: true
                rec: card.rec
                boxRecording: card.boxRecording
                onActivated: card.playRequested()
            }

            Row {
                id: actionSlot
                objectName: "actionSlot"
            }

            LabeledButton {
                id: detailsButton
                objectName: "detailsButton"
                glyph: Glyphs.info
                text: qsTr("Details")
                onClicked: card.detailsRequested(Recording.detailsOf(card.rec))
            }

            DeleteControl {
                id: deleteControl
                objectName: "deleteControl"
                labeled: true
                rec: card.rec
                onActivated: card.deleteRequested()
            }
        }
    }
}
