import QtQuick

// Covers the video between opening a media and its first frame. The image keeps its aspect
// ratio; free bands show the black backdrop. Opacity and visibility belong to the root scene.
// The picture is far larger than any window: it is decoded at the layer's own size, and only
// while the layer shows, so a hidden splash holds no image.
Item {
    id: splash

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Image {
        anchors.fill: parent
        source: splash.visible && splash.width > 0 && splash.height > 0
                ? "qrc:/qml/images/Orvane_Splash.png" : ""
        sourceSize.width: Math.ceil(splash.width)
        sourceSize.height: Math.ceil(splash.height)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
    }
}
