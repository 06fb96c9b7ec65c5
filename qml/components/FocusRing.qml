import QtQuick

// The keyboard focus frame of every control: the accent along the control's edge with a dark
// line inside it, so that it shows on the grey and blue slabs, on accent fills and on the bare
// surfaces alike. Placed in a control's background, it follows that background's shape.
Rectangle {
    id: ring

    // Whether the frame shows; a control binds its visualFocus here.
    property bool shown: false
    // How far outside the edge the frame sits: beside a selection outline on the edge itself it
    // stands apart from it. Nothing that clips may hold such a control.
    property real outset: 0

    anchors.fill: parent
    anchors.margins: -outset
    // Any item may hold the frame; a rounded one (a Rectangle) lends it its corners.
    readonly property Rectangle shape: parent as Rectangle
    radius: (shape ? shape.radius : 0) + outset
    visible: shown
    color: "transparent"
    border.width: Theme.focusWidth
    border.color: Theme.accent

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.radius - ring.border.width)
        color: "transparent"
        border.width: 1
        border.color: Theme.bg
    }
}
