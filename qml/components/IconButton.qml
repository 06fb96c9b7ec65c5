import QtQuick
import QtQuick.Controls

// One icon-font glyph in white on a dark slab. The size is fixed so that swapping glyphs
// (play and pause) never reflows a row. Return and Enter press it like Space.
Button {
    id: control

    Keys.onReturnPressed: (event) => control.pressByKey(event)
    Keys.onEnterPressed: (event) => control.pressByKey(event)
    function pressByKey(event) {
        event.accepted = true
        if (!event.isAutoRepeat && control.enabled)
            control.clicked()
    }

    property string glyph: ""
    property string tooltip: ""

    text: glyph
    font.family: "Material Symbols Rounded"
    font.pixelSize: 20
    palette.buttonText: "white"
    // The style draws checked and highlighted labels in brightText.
    palette.brightText: "white"
    implicitWidth: 40
    implicitHeight: 32
    opacity: enabled ? 1.0 : 0.45

    background: Rectangle {
        radius: 4
        color: control.enabled && (control.hovered || control.pressed) ? "#585858" : "#404040"
        FocusRing {
            objectName: "focusRing"
            shown: control.visualFocus
        }
    }

    // A disabled button takes no hover, so it shows no tooltip.
    PlainToolTip {
        objectName: "toolTip"
        visible: control.enabled && control.hovered && control.tooltip.length > 0
        text: control.tooltip
    }
}
