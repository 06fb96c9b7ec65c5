import QtQuick

// Laid over a disabled button to say why it cannot act: a disabled button gets no hover, so
// this area shows the reason as a tooltip after 500 ms and takes the click, which would
// otherwise fall through to the row underneath.
MouseArea {
    id: area

    property string reason: ""

    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons

    PlainToolTip {
        objectName: "toolTip"
        visible: area.containsMouse && area.reason.length > 0
        text: area.reason
    }
}
