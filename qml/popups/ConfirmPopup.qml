import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A yes/no question before something Undo cannot take back. Cancel, Esc and a press outside
// answer no; the action button closes the popup first and then runs yesAction.
Popup {
    id: popup

    // A popup sits in the window's overlay, outside the shell that sets the font.
    font.family: Theme.fontFamily

    property string title: ""
    property string body: ""
    property string actionText: ""
    property var yesAction: null

    function ask(title, body, actionText, yesAction) {
        popup.title = title
        popup.body = body
        popup.actionText = actionText
        popup.yesAction = yesAction === undefined ? null : yesAction
        open()
    }

    function answerYes() {
        const action = yesAction
        close()
        if (typeof action === "function")
            action()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 20

    background: Rectangle {
        color: Theme.surface
        radius: 8
        border.width: 1
        border.color: Theme.borderStrong
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "titleText"
            Layout.preferredWidth: 360
            text: popup.title
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "bodyText"
            Layout.preferredWidth: 360
            visible: popup.body.length > 0
            text: popup.body
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextButton {
                id: cancelButton
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            TextButton {
                objectName: "actionButton"
                text: popup.actionText
                onClicked: popup.answerYes()
            }
        }
    }

    onOpened: {
        ModalPopups.opened(popup)
        cancelButton.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: ModalPopups.closed(popup)
    Component.onDestruction: ModalPopups.closed(popup)
}
