import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The search band under a source screen's header: the search glyph, the field and its clear
// button, then whatever the screen adds (a box's filter chips). When the extras would leave the
// field narrower than fieldMinimumWidth they move to a line of their own under it. It collapses
// to no height while hidden.
Rectangle {
    id: band

    property alias text: field.text
    property alias field: field
    default property alias extras: extrasRow.data
    readonly property int fieldMinimumWidth: 200
    // The extras fit beside the field (always so without extras).
    readonly property bool oneLine: extrasRow.implicitWidth <= 0
        || firstLine.width - searchGlyph.implicitWidth
           - clearSlot.implicitWidth - firstLine.spacing
           - 2 * firstLine.spacing - extrasRow.implicitWidth >= fieldMinimumWidth

    // Gives the field the keyboard focus with its whole text selected.
    function focusField() {
        field.forceActiveFocus()
        field.selectAll()
    }

    height: visible ? (oneLine ? 48 : 48 + extrasRow.implicitHeight + 8) : 0
    color: Theme.surfaceAlt

    RowLayout {
        id: firstLine
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 48
        spacing: 8

        Label {
            id: searchGlyph
            text: Glyphs.search
            font.family: "Material Symbols Rounded"
            font.pixelSize: 18
            opacity: 0.6
            color: Theme.text
        }

        InputField {
            id: field
            Layout.fillWidth: true
            placeholderText: qsTr("Search recordings…")
        }

        // The clear button's room is kept while it is hidden, so that the first letter typed
        // neither narrows the field nor moves the extras to a line of their own.
        Item {
            id: clearSlot
            implicitWidth: 32
            implicitHeight: 32

            IconButton {
                id: clearButton
                objectName: "clearSearchButton"
                anchors.fill: parent
                visible: field.text.length > 0
                font.pixelSize: 15
                glyph: Glyphs.cancel
                tooltip: qsTr("Clear search")
                onClicked: field.clear()
            }
        }
    }

    RowLayout {
        id: secondLine
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: firstLine.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !band.oneLine
    }

    RowLayout {
        id: extrasRow
        objectName: "extras"
        parent: band.oneLine ? firstLine : secondLine
        spacing: 8
        Layout.fillWidth: false
    }
}
