import QtQuick

// A glyph followed by text on the same slab as TextButton.
TextButton {
    id: control

    property string glyph: ""
    property string tooltip: ""

    leftPadding: 10
    rightPadding: 12

    contentItem: Row {
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.glyph
            font.family: "Material Symbols Rounded"
            font.pixelSize: 18
            color: control.palette.buttonText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.palette.buttonText
        }
    }

    // A disabled button takes no hover, so it shows no tooltip.
    PlainToolTip {
        objectName: "toolTip"
        visible: control.enabled && control.hovered && control.tooltip.length > 0
        text: control.tooltip
    }
}
