import QtQuick

// The list of this run's downloads and exports, newest first, with the state, progress or
// place in line of each and the actions that fit. Its owner places it and sets its size.
Rectangle {
    id: drawer

    signal playRequested(var rec)
    signal closeRequested()

    color: "#0F0F12"
}
