import QtQuick

// The send-feedback dot: green or red for 300 ms after each outcome.
Rectangle {
    id: led

    readonly property color restColor: "#303030"

    function flash(ok) {
        color = ok ? "#3ec46d" : "#e5484d"
        restTimer.restart()
    }

    implicitWidth: 8
    implicitHeight: 8
    radius: 4
    color: restColor
    border.color: "#141414"
    border.width: 1

    Timer {
        id: restTimer
        interval: 300
        onTriggered: led.color = led.restColor
    }
}
