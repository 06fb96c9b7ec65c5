import QtQuick
import QtQuick.Controls

// A tooltip that shows its text as it stands, never as markup (names come from outside).
ToolTip {
    id: tip

    delay: 500
    font.family: Theme.fontFamily

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
