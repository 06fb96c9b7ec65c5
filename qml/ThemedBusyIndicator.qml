import QtQuick
import QtQuick.Controls

// A busy indicator in the theme's muted grey, visible on the scene's black: a ring of dots whose
// brightest dot steps on eight times a second. The style's own indicator turns with every frame
// the screen can show, and each of those frames renders the whole scene again, which a software
// renderer pays for in full while the window waits for a device.
BusyIndicator {
    id: control

    palette.dark: Theme.muted

    contentItem: Item {
        id: ring

        readonly property color pen: control.palette.dark
        readonly property color fill: control.palette.dark
        readonly property int dots: 8
        property int step: 0

        implicitWidth: 48
        implicitHeight: 48
        visible: control.running

        Timer {
            interval: 125
            repeat: true
            running: control.running && ring.visible
            onTriggered: ring.step = (ring.step + 1) % ring.dots
        }

        Repeater {
            model: ring.dots

            Rectangle {
                required property int index
                readonly property real angle: 2 * Math.PI * index / ring.dots
                readonly property real orbit: (Math.min(ring.width, ring.height) - width) / 2

                width: Math.max(3, Math.min(ring.width, ring.height) / 5)
                height: width
                radius: width / 2
                color: ring.fill
                x: ring.width / 2 + orbit * Math.sin(angle) - width / 2
                y: ring.height / 2 - orbit * Math.cos(angle) - height / 2
                // The step's dot is the brightest, the ones behind it fade out.
                opacity: 1 - ((ring.step - index + ring.dots) % ring.dots) / (ring.dots + 1)
            }
        }
    }
}
