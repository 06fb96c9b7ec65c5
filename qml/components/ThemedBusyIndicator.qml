import QtQuick
import QtQuick.Controls

// A busy indicator in the theme's muted grey, visible on the scene's black: a ring of dots whose
// brightest dot steps on eight times a second. The style's own indicator turns with every frame
// the screen can show, and each of those frames renders the whole scene again, which a software
// renderer pays for in full while the window waits for a device.
BusyIndicator {
    id: control

    palette.dark: Theme.muted

    readonly property int dots: 8
    property int step: 0

    Timer {
        interval: 125
        repeat: true
        running: control.running && control.visible && control.contentItem.visible
        onTriggered: control.step = (control.step + 1) % control.dots
    }

    // No ids inside: the style defers its content item.
    contentItem: Item {
        readonly property color pen: control.palette.dark
        readonly property color fill: control.palette.dark

        implicitWidth: 48
        implicitHeight: 48
        visible: control.running

        Repeater {
            model: control.dots

            Rectangle {
                required property int index
                readonly property real angle: 2 * Math.PI * index / control.dots
                readonly property Item ring: control.contentItem
                readonly property real side: ring ? Math.min(ring.width, ring.height) : 0
                readonly property real orbit: (side - width) / 2

                width: Math.max(3, side / 5)
                height: width
                radius: width / 2
                color: control.palette.dark
                x: side / 2 + orbit * Math.sin(angle) - width / 2
                y: side / 2 - orbit * Math.cos(angle) - height / 2
                // The step's dot is the brightest, the ones behind it fade out.
                opacity: 1 - ((control.step - index + control.dots) % control.dots) / (control.dots + 1)
            }
        }
    }
}
