import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown while a local recording's playlists are generated before its first play, and on
// failure. The root scene sets the state; only the error state can be dismissed.
PlayerPopup {
    id: popup

    initialFocus: genClose

    property string recordingName: ""
    property string recordingTitle: ""
    property string genState: "running"
    property string errorText: ""
    property var pendingMasterUrl
    property string pendingPath: ""

    readonly property bool failed: genState === "error"

    closePolicy: failed ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    // A failure while open hands Close the focus, as opening in the error state does.
    onFailedChanged: {
        if (failed && opened)
            genClose.forceActiveFocus(Qt.TabFocusReason)
    }

    Label {
        objectName: "headingText"
        Layout.fillWidth: true
        text: popup.failed ? qsTr("Generation failed") : qsTr("Generating playlists…")
        font.pixelSize: 18
        font.bold: true
        wrapMode: Text.Wrap
    }
    RecordingLines {
        name: popup.recordingName
        title: popup.recordingTitle
    }
    ThemedProgressBar {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: !popup.failed
        indeterminate: true
    }
    TextEdit {
        objectName: "errorText"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: popup.failed
        text: popup.errorText
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        color: "white"
        font.pixelSize: 13
        wrapMode: TextEdit.Wrap
    }
    TextButton {
        id: genClose
        objectName: "closeButton"
        Layout.alignment: Qt.AlignRight
        visible: popup.failed
        text: qsTr("Close")
        onClicked: popup.close()
    }
}
