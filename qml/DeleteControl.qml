import QtQuick

// The delete button of one recording, in icon or labelled form. It only raises activated().
Item {
    id: control

    property var rec
    property bool labeled: false

    readonly property string disabledWhy: ""

    signal activated()
}
