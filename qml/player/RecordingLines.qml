import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The name and title lines of the player's popups, each shown only when non-empty.
ColumnLayout {
    property string name: ""
    property string title: ""

    Layout.fillWidth: true
    spacing: 12
    visible: name.length > 0 || title.length > 0

    Label {
        objectName: "nameText"
        // Left like the lines beside it, also when the name is right-to-left.
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        visible: text.length > 0
        text: parent.name
        textFormat: Text.PlainText
        font.pixelSize: 14
        opacity: 0.85
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "titleText"
        // Left like the lines beside it, also when the name is right-to-left.
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        visible: text.length > 0
        text: parent.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        opacity: 0.65
        wrapMode: Text.Wrap
    }
}
