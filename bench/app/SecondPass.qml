import QtQuick

// A window-filling picture that changes thirty times a second, as a playing video does.
Rectangle {
    id: root

    property int frame: 0

    color: "black"

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.hsla((root.frame % 30) / 30, 0.8, 0.5, 1) }
            GradientStop { position: 1; color: Qt.hsla(((root.frame + 15) % 30) / 30, 0.8, 0.5, 1) }
        }
    }

    Timer {
        interval: 33
        repeat: true
        running: true
        onTriggered: root.frame++
    }
}
