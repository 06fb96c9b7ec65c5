import QtQuick
import QtQuick.Controls

// The side rail's Settings screen: recordings folder, export folder and formats, ATSC 3.0.
Rectangle {
    id: root
    color: "#000000"

    MouseArea { anchors.fill: parent }
}
