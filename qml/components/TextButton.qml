import QtQuick
import QtQuick.Controls

// Text in white on a dark slab; highlighted (a dialog's primary action) uses a fixed blue
// instead of the system accent so the white label keeps its contrast. Return and Enter press
// it like Space.
Button {
    id: control

    Keys.onReturnPressed: (event) => control.pressByKey(event)
    Keys.onEnterPressed: (event) => control.pressByKey(event)
    function pressByKey(event) {
        event.accepted = true
        if (!event.isAutoRepeat && control.enabled)
            control.clicked()
    }

    palette.buttonText: "white"
    // The style draws checked and highlighted labels in brightText.
    palette.brightText: "white"
    opacity: enabled ? 1.0 : 0.45

    background: Rectangle {
        implicitWidth: 98
        implicitHeight: 32
        radius: 4
        color: {
            const lit = control.enabled && (control.hovered || control.pressed)
            if (control.highlighted)
                return lit ? "#0a72c8" : "#005fb8"
            return lit ? "#585858" : "#404040"
        }
        FocusRing {
            objectName: "focusRing"
            shown: control.visualFocus
        }
    }
}
