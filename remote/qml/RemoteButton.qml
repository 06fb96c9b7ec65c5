import QtQuick
import QtQuick.Controls

// One key of the drawn remote. A tap sends keyCommand; with a holdCommand, a press held past the
// threshold sends "<holdCommand> down" and, wherever the press ends, "<holdCommand> up".
AbstractButton {
    id: control

    property string keyCommand
    property string glyph
    property bool circle: false
    property bool flat: false
    property color keyColor: "#2a2a2a"
    property int fontSize: 16
    property int glyphSize: 22
    property string holdCommand
    property int holdThresholdMs: 400
    property bool holding: false
    property bool holdConsumed: false
    property bool pulsing: false
    property bool externalHold: false
    readonly property bool showPressed: down || pulsing || externalHold

    function endHold() {
        holdTimer.stop()
        if (holding) {
            holding = false
            holdConsumed = true
            keySender.sendKey(holdCommand + " up")
        }
    }

    implicitWidth: circle ? 52 : 64
    implicitHeight: circle ? 52 : 34
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    padding: 0

    onPressed: {
        holdConsumed = false
        if (holdCommand !== "")
            holdTimer.restart()
    }
    onReleased: endHold()
    onCanceled: endHold()
    onClicked: {
        if (!holdConsumed && !holding)
            keySender.sendKey(keyCommand)
    }

    Timer {
        id: holdTimer
        objectName: "holdTimer"
        interval: control.holdThresholdMs
        onTriggered: {
            control.holding = true
            keySender.sendKey(control.holdCommand + " down")
        }
    }

    Timer {
        id: pulseTimer
        interval: 120
        onTriggered: control.pulsing = false
    }

    // A key lights up for every send of its key string, from the keyboard as well as its own.
    Connections {
        target: keySender
        function onKeySent(keys) {
            if (keys === control.keyCommand) {
                control.pulsing = true
                pulseTimer.restart()
            } else if (control.holdCommand !== "") {
                if (keys === control.holdCommand + " down")
                    control.externalHold = true
                else if (keys === control.holdCommand + " up")
                    control.externalHold = false
            }
        }
    }

    scale: showPressed ? 0.94 : 1.0
    Behavior on scale { NumberAnimation { duration: 60 } }

    background: Rectangle {
        radius: control.circle ? width / 2 : height / 2
        color: control.showPressed ? Qt.lighter(control.keyColor, 1.5)
             : control.hovered ? Qt.lighter(control.keyColor, 1.2)
             : control.flat ? "transparent" : control.keyColor
        border.width: 1
        border.color: control.flat && !control.showPressed ? "transparent" : Qt.lighter(control.keyColor, 1.35)
        Behavior on color { ColorAnimation { duration: 80 } }
    }

    contentItem: Text {
        text: control.glyph !== "" ? control.glyph : control.text
        textFormat: Text.PlainText
        font.family: control.glyph !== "" ? "Material Symbols Rounded" : control.font.family
        font.pixelSize: control.glyph !== "" ? control.glyphSize : control.fontSize
        font.weight: Font.DemiBold
        color: "#f2f2f2"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
