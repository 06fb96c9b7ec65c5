import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What the download and export controls have in common: the idle button (glyph alone in a
// row, glyph and text on a card) with the reason area over it when it cannot act, and while a
// job runs or waits the status label, the progress bar and the cancel button. The control
// that holds it decides every text and state.
Item {
    id: face

    property bool labeled: false
    property bool idle: true
    property bool waiting: false

    property string glyph: ""
    property string buttonText: ""
    property string buttonTip: ""
    property bool buttonEnabled: true
    property string reason: ""

    property string statusText: ""
    property bool showBar: false
    property bool indeterminate: false
    property real value: 0
    property string cancelTip: ""

    signal buttonClicked()
    signal cancelClicked()

    implicitWidth: labeled ? (idle ? labeledButton.implicitWidth : 190)
                           : (idle ? 36 : (waiting ? 66 : 132))
    implicitHeight: labeled ? labeledButton.implicitHeight : 36

    IconButton {
        id: iconButton
        objectName: "iconButton"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: face.idle && !face.labeled
        enabled: face.buttonEnabled
        glyph: face.glyph
        font.pixelSize: 18
        tooltip: face.buttonTip
        onClicked: face.buttonClicked()
    }

    LabeledButton {
        id: labeledButton
        objectName: "labeledButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: face.idle && face.labeled
        enabled: face.buttonEnabled
        glyph: face.glyph
        text: face.buttonText
        tooltip: face.buttonTip
        onClicked: face.buttonClicked()
    }

    ReasonArea {
        id: reasonArea
        objectName: "reasonArea"
        visible: face.idle && face.reason.length > 0
        reason: face.reason
    }

    RowLayout {
        id: progressRow
        objectName: "progressRow"
        anchors.fill: parent
        visible: !face.idle
        spacing: 4

        Label {
            id: statusLabel
            objectName: "statusLabel"
            visible: face.statusText.length > 0
            Layout.fillWidth: !face.labeled || face.waiting
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: face.labeled ? Text.AlignLeft : Text.AlignHCenter
            text: face.statusText
            font.pixelSize: 13
            color: Theme.muted
            elide: Text.ElideRight
        }

        ThemedProgressBar {
            id: bar
            objectName: "bar"
            visible: face.showBar
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            from: 0
            to: 1
            value: face.value
            indeterminate: face.indeterminate
        }

        IconButton {
            id: cancelButton
            objectName: "cancelButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignVCenter
            glyph: Glyphs.cancel
            font.pixelSize: 16
            tooltip: face.cancelTip
            onClicked: face.cancelClicked()
        }
    }
}
