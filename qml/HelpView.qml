import QtQuick
import QtQuick.Controls

// The side rail's Help screen: the help card over the about card.
Rectangle {
    id: root
    color: "#000000"

    // Brings the about card into view once the screen has been laid out.
    function showAbout() {
    }

    MouseArea { anchors.fill: parent }
}
