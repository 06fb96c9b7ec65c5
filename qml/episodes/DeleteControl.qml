import QtQuick

// The delete button of one recording, in icon or labelled form. It only raises activated();
// a recording that a device is still making cannot be deleted, and the reason area says so.
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property string disabledWhy: !!rec && rec.isRecording === true
                                          ? qsTr("Stop the recording on the box first.") : ""

    signal activated()

    implicitWidth: labeled ? labeledButton.implicitWidth : 36
    implicitHeight: labeled ? labeledButton.implicitHeight : 36

    IconButton {
        id: iconButton
        objectName: "iconButton"
        anchors.centerIn: parent
        width: 36
        height: 36
        visible: !control.labeled
        enabled: control.disabledWhy.length === 0
        glyph: Glyphs.trash
        font.pixelSize: 18
        tooltip: qsTr("Delete")
        onClicked: control.activated()
    }

    LabeledButton {
        id: labeledButton
        objectName: "labeledButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        visible: control.labeled
        enabled: control.disabledWhy.length === 0
        glyph: Glyphs.trash
        text: qsTr("Delete")
        onClicked: control.activated()
    }

    ReasonArea {
        id: reasonArea
        objectName: "reasonArea"
        visible: control.disabledWhy.length > 0
        reason: control.disabledWhy
    }
}
