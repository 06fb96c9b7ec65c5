import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The search band under a source screen's header: the search glyph, the field and its clear
// button, then whatever the screen adds (a box's filter chips). It collapses to no height while
// hidden.
Rectangle {
    id: band

    property alias text: field.text
    property alias field: field
    default property alias extras: row.data

    // Gives the field the keyboard focus with its whole text selected.
    function focusField() {
        field.forceActiveFocus()
        field.selectAll()
    }

    height: visible ? 48 : 0
    color: Theme.surfaceAlt

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        Label {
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

        IconButton {
            id: clearButton
            objectName: "clearSearchButton"
            visible: field.text.length > 0
            implicitWidth: 32
            implicitHeight: 32
            font.pixelSize: 15
            glyph: Glyphs.cancel
            tooltip: qsTr("Clear search")
            onClicked: field.clear()
        }
    }
}
