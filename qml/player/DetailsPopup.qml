import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The read-only metadata of one recording. The root scene fills the properties and opens it.
PlayerPopup {
    id: popup

    initialFocus: detailsClose

    property string recordingName: ""
    property string recordingTitle: ""
    property string recordingSeasonEpisode: ""
    property string recordingChannel: ""
    property string recordingDescription: ""
    property string recordingPath: ""
    // Dates stay var so that "unknown" (null or undefined) differs from a real date.
    property var recordingRecordedAt: null
    property var recordingAirDate: null
    property bool recordingIsSeries: false
    property url recordingPosterUrl
    readonly property bool hasPoster: String(recordingPosterUrl).length > 0

    function known(value) {
        return value !== undefined && value !== null
    }

    preferredWidth: hasPoster ? 560 : 480

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12

            Label {
                objectName: "nameText"
                Layout.fillWidth: true
                text: popup.recordingName
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "titleText"
                Layout.fillWidth: true
                visible: text.length > 0
                text: popup.recordingTitle
                textFormat: Text.PlainText
                font.pixelSize: 16
                opacity: 0.8
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                visible: popup.recordingSeasonEpisode.length > 0 || popup.recordingChannel.length > 0
                Label {
                    visible: text.length > 0
                    text: popup.recordingSeasonEpisode
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    opacity: 0.7
                }
                Label {
                    visible: popup.recordingSeasonEpisode.length > 0 && popup.recordingChannel.length > 0
                    text: "·"
                    font.pixelSize: 13
                    opacity: 0.5
                }
                Label {
                    visible: text.length > 0
                    text: popup.recordingChannel
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    opacity: 0.7
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                objectName: "recordedText"
                Layout.fillWidth: true
                visible: popup.known(popup.recordingRecordedAt)
                text: visible ? qsTr("Recorded: %1").arg(
                          Qt.formatDateTime(popup.recordingRecordedAt, "ddd, MMM d, yyyy h:mm AP")) : ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                opacity: 0.7
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "airedText"
                Layout.fillWidth: true
                visible: popup.known(popup.recordingAirDate)
                text: {
                    if (!visible)
                        return ""
                    const day = Qt.formatDate(popup.recordingAirDate, "MMM d, yyyy")
                    return popup.recordingIsSeries ? qsTr("Originally aired: %1").arg(day)
                                                   : qsTr("Released: %1").arg(day)
                }
                textFormat: Text.PlainText
                font.pixelSize: 13
                opacity: 0.7
                wrapMode: Text.Wrap
            }
        }

        Image {
            objectName: "poster"
            visible: popup.hasPoster
            Layout.preferredWidth: 200
            Layout.preferredHeight: 150
            Layout.alignment: Qt.AlignTop
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: true
            source: popup.hasPoster ? popup.recordingPosterUrl : ""
        }
    }

    Label {
        objectName: "descriptionText"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: text.length > 0
        text: popup.recordingDescription
        textFormat: Text.PlainText
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "locationText"
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: popup.recordingPath.length > 0
        text: visible ? qsTr("Location: %1").arg(popup.recordingPath) : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        opacity: 0.5
        wrapMode: Text.WrapAnywhere
    }
    TextButton {
        id: detailsClose
        objectName: "closeButton"
        Layout.alignment: Qt.AlignRight
        text: qsTr("Close")
        onClicked: popup.close()
    }
}
