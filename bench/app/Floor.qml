import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A header with a few buttons and a search field over a grid of tiles: the shape of Ombrel's
// window, without its models.
Rectangle {
    color: "black"
    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Layout.fillWidth: true
            Button { text: "This Computer" }
            Button { text: "Living Room" }
            Button { text: "Add" }
            Item { Layout.fillWidth: true }
            Button { text: "Activity" }
        }
        TextField { Layout.fillWidth: true; placeholderText: "Search recordings…" }
        GridView {
            id: grid
            objectName: "grid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: 200
            cellHeight: 190
            model: 5000
            delegate: Rectangle {
                width: 184; height: 170; radius: 6; color: "#222"
                Text { anchors.centerIn: parent; color: "white"; text: "Show " + index }
            }
        }
    }
}
