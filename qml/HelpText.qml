import QtQuick
import QtQuick.Controls

// The program's help text: what each part of the window does, and the keys.
Label {
    id: root

    property bool showIntro: true
    readonly property string intro: qsTr("<b>Ombrel</b> — watch, download and convert your Orvane recordings.")

    wrapMode: Text.WordWrap
    textFormat: Text.RichText
    color: "#F2F2F2"
    font.pixelSize: 13
}
