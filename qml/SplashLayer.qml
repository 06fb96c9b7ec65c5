import QtQuick

// Covers the video between opening a media and its first frame. The image keeps its aspect
// ratio; free bands show the black backdrop. Opacity and visibility belong to the root scene.
Item {
    id: splash

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Image {
        anchors.fill: parent
        source: "qrc:/qml/images/Orvane_Splash.png"
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
}
