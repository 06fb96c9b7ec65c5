import QtQuick
import QtQuick.Controls

// The side rail's Remote screen: pick a remembered box and open the remote control for it.
Rectangle {
    id: root

    property string currentSourceId: ""
    property string pickedId: ""
    readonly property bool hasBoxes: false

    signal addBoxRequested()

    function preselect() {
    }

    color: "#000000"

    MouseArea { anchors.fill: parent }
}
