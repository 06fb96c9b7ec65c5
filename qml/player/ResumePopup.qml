import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "TimeText.js" as TimeText

// Asks whether to resume a recording at its saved position, start it over or cancel. Every
// close that no button answered (Cancel, Esc, a press outside) cancels on the target.
PlayerPopup {
    id: popup

    initialFocus: resumeButton

    property string recordingName: ""
    property string recordingTitle: ""
    property int savedSeconds: 0
    property bool actionTaken: false
    // recordingState for a local recording, remotePlayback for a box recording.
    property var resumeTarget: recordingState

    // The time text of a second count, as the controls bar shows times.
    function formatSeconds(s) {
        return TimeText.clock(s)
    }

    function answer(confirm) {
        actionTaken = true
        if (confirm)
            resumeTarget.confirmResume()
        else
            resumeTarget.startOver()
        close()
    }

    onDismissed: {
        if (!actionTaken && resumeTarget)
            resumeTarget.cancelResume()
        actionTaken = false
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Resume playback?")
        font.pixelSize: 18
        font.bold: true
        wrapMode: Text.Wrap
    }
    RecordingLines {
        name: popup.recordingName
        title: popup.recordingTitle
    }
    Label {
        objectName: "savedText"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("Saved at %1").arg(popup.formatSeconds(popup.savedSeconds))
        font.pixelSize: 13
        opacity: 0.7
        wrapMode: Text.Wrap
    }
    TextButton {
        id: resumeButton
        objectName: "resumeButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        highlighted: true
        text: qsTr("Resume from %1").arg(popup.formatSeconds(popup.savedSeconds))
        onClicked: popup.answer(true)
    }
    TextButton {
        objectName: "startOverButton"
        Layout.fillWidth: true
        text: qsTr("Start from beginning")
        onClicked: popup.answer(false)
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Item { Layout.fillWidth: true }
        TextButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: popup.close()
        }
    }
}
