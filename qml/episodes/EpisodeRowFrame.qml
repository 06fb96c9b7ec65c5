import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Recording.js" as Recording

// The single 64 px line that both episode rows share: play button, title and details, the
// source's own control, Details and Delete, over a click area that plays the recording and a
// progress line of the saved position. The device marks show only for device recordings.
Item {
    id: row

    property var rec
    property bool boxRecording: false
    // The source's own control, created while sourceShown.
    property Component sourceControl
    property bool sourceShown: true

    readonly property bool playable: !!rec && rec.atscVersion !== 3
    readonly property bool hasProgress: !!rec && (rec.watched === true
                                                  || (rec.position > 0 && rec.duration > 0))

    signal playRequested()
    signal detailsRequested(var metadata)
    signal deleteRequested()

    width: parent ? parent.width : 0
    height: 64

    function hasDate(value) {
        return value !== undefined && value !== null && !isNaN(new Date(value).getTime())
    }

    Rectangle {
        id: hoverHighlight
        objectName: "hoverHighlight"
        anchors.fill: parent
        color: Theme.text
        opacity: clickArea.containsMouse ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: 100 } }
    }

    Rectangle {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    Rectangle {
        id: progressLine
        objectName: "progressLine"
        readonly property real span: Math.max(0, row.width - 72)
        x: 56
        anchors.bottom: parent.bottom
        height: 3
        visible: row.hasProgress
        width: !row.hasProgress ? 0
               : row.rec.watched === true ? span
               : span * Math.min(1, row.rec.position / row.rec.duration)
        color: row.hasProgress && row.rec.watched === true ? Theme.muted : Theme.recording
    }

    MouseArea {
        id: clickArea
        objectName: "clickArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.playable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (row.playable)
                row.playRequested()
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 16
        spacing: 12

        PlayControl {
            id: playControl
            objectName: "playControl"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            rec: row.rec
            boxRecording: row.boxRecording
            onActivated: row.playRequested()
        }

        ColumnLayout {
            id: textColumn
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            RowLayout {
                id: firstLine
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: titleLabel
                    objectName: "titleLabel"
                    // Left like the lines beside it, also when the name is right-to-left.
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: Recording.displayTitle(row.rec)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.episodeTitle
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }

                Rectangle {
                    id: newBadge
                    objectName: "newBadge"
                    visible: row.boxRecording && !!row.rec && row.rec.isNew === true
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
                    visible: row.boxRecording && !!row.rec && row.rec.onComputer === true
                    text: qsTr("✓ On this computer")
                    color: Theme.success
                    font.pixelSize: 11
                    font.bold: true
                }

                Label {
                    id: copyOnComputerMark
                    objectName: "copyOnComputerMark"
                    visible: row.boxRecording && !!row.rec && row.rec.onComputer !== true
                             && row.rec.copyOnComputer === true
                    text: qsTr("A copy seems to be on this computer")
                    color: Theme.muted
                    font.pixelSize: 11
                }
            }

            RowLayout {
                id: secondLine
                Layout.fillWidth: true
                spacing: 12

                Label {
                    id: seasonEpisodeLabel
                    objectName: "seasonEpisodeLabel"
                    visible: text.length > 0
                    text: !!row.rec && row.rec.seasonEpisode ? row.rec.seasonEpisode : ""
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12
                }
                Label {
                    id: channelLabel
                    objectName: "channelLabel"
                    visible: text.length > 0
                    text: !!row.rec && row.rec.channel ? row.rec.channel : ""
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12
                }
                Label {
                    id: lengthLabel
                    objectName: "lengthLabel"
                    visible: text.length > 0
                    text: !!row.rec ? Recording.fmtDuration(row.rec.duration) : ""
                    color: Theme.muted
                    font.pixelSize: 12
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    id: dateLabel
                    objectName: "dateLabel"
                    visible: text.length > 0
                    text: !!row.rec && row.hasDate(row.rec.recordedAt)
                          ? Qt.formatDateTime(row.rec.recordedAt, "MMM d, yyyy") : ""
                    color: Theme.muted
                    font.pixelSize: 12
                }
            }
        }

        Loader {
            id: sourceSlot
            objectName: "sourceSlot"
            active: row.sourceShown
            visible: row.sourceShown
            sourceComponent: row.sourceControl
            Layout.preferredWidth: item ? (item as Item).implicitWidth : 0
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
        }

        IconButton {
            id: detailsButton
            objectName: "detailsButton"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            glyph: Glyphs.info
            font.pixelSize: 18
            tooltip: qsTr("Details")
            onClicked: row.detailsRequested(Recording.detailsOf(row.rec))
        }

        DeleteControl {
            id: deleteControl
            objectName: "deleteControl"
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: 36
            Layout.alignment: Qt.AlignVCenter
            rec: row.rec
            onActivated: row.deleteRequested()
        }
    }
}
