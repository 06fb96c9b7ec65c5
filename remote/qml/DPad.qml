import QtQuick

// The navigation ring: four arrows around OK. Up and down repeat while held; left and right turn
// a held press into a seek.
Item {
    id: pad

    implicitWidth: 216
    implicitHeight: 216

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#232323"
        border.color: "#2f2f2f"
        border.width: 1
    }

    component Arrow: RemoteButton {
        width: 56
        height: 56
        circle: true
        flat: true
        glyphSize: 30
    }

    Arrow {
        glyph: Glyphs.arrowUp
        keyCommand: "up"
        autoRepeat: true
        autoRepeatInterval: 200
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Arrow {
        glyph: Glyphs.arrowDown
        keyCommand: "down"
        autoRepeat: true
        autoRepeatInterval: 200
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Arrow {
        glyph: Glyphs.arrowLeft
        keyCommand: "left"
        holdCommand: "rew"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
    }
    Arrow {
        glyph: Glyphs.arrowRight
        keyCommand: "right"
        holdCommand: "ff"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
    }

    RemoteButton {
        id: okKey
        width: 88
        height: 88
        circle: true
        keyColor: "#1c1c1c"
        keyCommand: "ok"
        text: "OK"
        anchors.centerIn: parent
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: okKey.text
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                    font.bold: true
                    color: "#f2f2f2"
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 2
                    Repeater {
                        model: [Glyphs.play, Glyphs.pause]
                        Text {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            font.family: "Material Symbols Rounded"
                            font.pixelSize: 12
                            color: "#bdbdbd"
                        }
                    }
                }
            }
        }
    }
}
