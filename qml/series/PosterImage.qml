import QtQuick

// A recording's or series' poster. Loads off the GUI thread, stays invisible until the image has
// arrived (the owner's fallback shows behind it) and retries a failed load twice, 750 ms and then
// 1500 ms later, since a device's web server drops connections when many posters are asked at once.
//
// The owner gives the largest size worth decoding (decodeSize). A poster is never decoded above
// its own size: it loads at its own size first, and only one larger than needed to cover
// decodeSize loads again, scaled down to that. Small posters (the usual ones) thus cost one
// request and their own few pixels, whatever tile shows them.
Image {
    id: poster

    property url url
    property int tries: 0
    property size decodeSize: Qt.size(0, 0)
    // The poster's own size, learnt from its first load; empty until then.
    property size ownSize: Qt.size(0, 0)

    readonly property real downscale: {
        if (ownSize.width <= 0 || ownSize.height <= 0 || decodeSize.width <= 0 || decodeSize.height <= 0)
            return 1
        return Math.min(1, Math.max(decodeSize.width / ownSize.width, decodeSize.height / ownSize.height))
    }

    source: poster.url
    sourceSize: poster.downscale < 1
                ? Qt.size(Math.ceil(poster.ownSize.width * poster.downscale),
                          Math.ceil(poster.ownSize.height * poster.downscale))
                : undefined
    asynchronous: true
    cache: true
    fillMode: Image.PreserveAspectCrop
    visible: status === Image.Ready

    onUrlChanged: {
        retryTimer.stop()
        poster.tries = 0
        poster.ownSize = Qt.size(0, 0)
    }

    onStatusChanged: {
        if (status === Image.Ready && poster.ownSize.width <= 0)
            poster.ownSize = Qt.size(implicitWidth, implicitHeight)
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
