import QtQuick

// A recording's or series' poster. Loads off the GUI thread, stays invisible until the image has
// arrived (the owner's fallback shows behind it) and retries a failed load twice, 750 ms and then
// 1500 ms later, since a device's web server drops connections when many posters are asked at once.
Image {
    id: poster

    property url url
    property int tries: 0

    source: poster.url
    asynchronous: true
    cache: true
    fillMode: Image.PreserveAspectCrop
    visible: status === Image.Ready

    onUrlChanged: {
        retryTimer.stop()
        poster.tries = 0
    }

    onStatusChanged: {
        if (status === Image.Error && poster.tries < 2) {
            poster.tries += 1
            retryTimer.restart()
        }
    }

    Timer {
        id: retryTimer
        objectName: "retryTimer"
        repeat: false
        running: false
        interval: 750 * poster.tries
        onTriggered: {
            // Dropping the source first makes the rebind a fresh request.
            poster.source = ""
            poster.source = Qt.binding(function() { return poster.url })
        }
    }
}
