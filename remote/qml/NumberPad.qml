import QtQuick

// The digit block: 1 to 9, then the channel dot, 0 and back.
Grid {
    columns: 3
    columnSpacing: 12
    rowSpacing: 10

    Repeater {
        model: [
            { label: "1", keys: "#1" }, { label: "2", keys: "#2" }, { label: "3", keys: "#3" },
            { label: "4", keys: "#4" }, { label: "5", keys: "#5" }, { label: "6", keys: "#6" },
            { label: "7", keys: "#7" }, { label: "8", keys: "#8" }, { label: "9", keys: "#9" },
            { label: "\u2022", keys: "." }, { label: "0", keys: "#0" }, { glyph: Glyphs.back, keys: "back" }
        ]
        RemoteButton {
            required property var modelData
            width: 74
            height: 38
            text: modelData.label ?? ""
            glyph: modelData.glyph ?? ""
            keyCommand: modelData.keys
            fontSize: 18
            glyphSize: 20
        }
    }
}
