import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame shared by the side rail's screens: a header with "← Back to video" (while something
// is loaded in the player) and the screen's title, over a scrolling column that stays at the left.
// Items declared inside go into that column.
Rectangle {
    id: root

    property string title: ""
    // The column is this wide at most, and never wider than the screen less its 24 px margins.
    property real maxColumnWidth: 720
    property alias columnSpacing: column.spacing
    readonly property alias flickable: body
    readonly property alias column: column
    default property alias content: column.data

    color: Theme.bg
    palette.windowText: Theme.text
    palette.text: Theme.text
    palette.buttonText: Theme.text

    // Beneath everything: no click passes through the screen to what lies under it.
    MouseArea {
        anchors.fill: parent
    }

    ViewHeader {
        id: header
        backButtonName: "backToVideo"

        Label {
            Layout.fillWidth: true
            text: root.title
            color: Theme.text
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.height + 48
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 24
            y: 24
            width: Math.min(root.maxColumnWidth, root.width - 48)
            spacing: 8
        }
    }
}
