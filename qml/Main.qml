import QtQuick
import QtQuick.Controls

// The root scene. It fills the main window's view and, for now, shows the empty shell.
Rectangle {
    id: root
    color: "#0F0F12"

    Label {
        anchors.centerIn: parent
        text: qsTr("Ombrel")
        color: "#F2F2F2"
        font.pixelSize: 28
    }
}
