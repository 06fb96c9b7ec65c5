import QtQuick
import QtQuick.Layouts

// The header bar at the top of the source views and the side rail's screens: full width, 56
// high, with "← Back to video" while something is loaded in the player, then the items declared
// inside, laid out in the same row (16 px in from both sides, 12 px apart).
Rectangle {
    id: root

    // The back button's object name, as the screen's tests know it.
    property string backButtonName: "backButton"
    default property alias content: row.data

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.top: parent.top
    height: 56
    color: Theme.surface

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        TextButton {
            objectName: root.backButtonName
            visible: bridge.currentMedia.toString().length > 0
            text: qsTr("← Back to video")
            onClicked: mainWindow.requestToggleLibrary()
        }
    }
}
