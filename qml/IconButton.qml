import QtQuick
import QtQuick.Controls

// One icon-font glyph in white on a dark slab. The size is fixed so that swapping glyphs
// (play and pause) never reflows a row.
Button {
    id: control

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
        // The keyboard focus frame, as the style draws it on its own button.
        border.width: control.visualFocus ? 2 : 0
        border.color: control.palette.highlight
        color: control.enabled && (control.hovered || control.pressed) ? "#585858" : "#404040"
    }

    // A disabled button takes no hover, so it shows no tooltip.
    PlainToolTip {
        objectName: "toolTip"
        visible: control.enabled && control.hovered && control.tooltip.length > 0
        text: control.tooltip
    }
}
