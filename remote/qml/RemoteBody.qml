import QtQuick
import QtQuick.Layouts

// The whole remote at its design size of 300 x 1000; the window scales it to fit.
Item {
    id: body

    implicitWidth: 300
    implicitHeight: 1000

    component Pill: RemoteButton {
        Layout.preferredWidth: 56
        Layout.preferredHeight: 38
        fontSize: 14
    }
    component RoundKey: RemoteButton {
        Layout.preferredWidth: 54
        Layout.preferredHeight: 54
        circle: true
        fontSize: 13
    }
    component ShortcutKey: RemoteButton {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 32
        fontSize: 13
    }
    component FlexibleGap: Item {
        Layout.fillHeight: true
    }

    Rectangle {
        anchors.fill: parent
        radius: 34
        border.color: "black"
        border.width: 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#252525" }
            GradientStop { position: 0.5; color: "#1b1b1b" }
            GradientStop { position: 1.0; color: "#151515" }
        }
    }

    Connections {
        target: keySender
        function onKeyAcknowledged(keys) { led.flash(true) }
        function onKeyFailed(keys, reason) { led.flash(false) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 26
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Item { Layout.fillWidth: true }
            StatusLed {
                id: led
                objectName: "statusLed"
                Layout.alignment: Qt.AlignVCenter
            }
            Pill { text: "On"; keyCommand: "ON" }
            Pill { text: "Off"; keyCommand: "OFF" }
            RemoteButton {
                Layout.preferredWidth: 66
                Layout.preferredHeight: 38
                glyph: Glyphs.power
                keyCommand: "POWER"
                keyColor: "#c8281e"
            }
        }

        FlexibleGap {}

        RemoteButton {
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            circle: true
            glyph: Glyphs.mute
            keyCommand: "mute"
        }

        FlexibleGap {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShortcutKey { text: "DVR"; keyCommand: "dvr" }
            ShortcutKey { text: "Live TV"; keyCommand: "live" }
            ShortcutKey { text: "Record"; keyCommand: "record" }
            ShortcutKey { text: "BA"; keyCommand: "ba" }
        }

        FlexibleGap {}

        RowLayout {
            Layout.fillWidth: true
            RoundKey { text: "Guide"; keyCommand: "guide" }
            Item { Layout.fillWidth: true }
            RoundKey { text: "Info"; keyCommand: "info" }
        }

        Item { Layout.preferredHeight: 10 }

        DPad { Layout.alignment: Qt.AlignHCenter }

        Item { Layout.preferredHeight: 10 }

        RowLayout {
            Layout.fillWidth: true
            RoundKey { text: "Zap"; keyCommand: "zap" }
            Item { Layout.fillWidth: true }
            RoundKey { text: "Menu"; keyCommand: "menu" }
        }

        FlexibleGap {}

        NumberPad { Layout.alignment: Qt.AlignHCenter }

        FlexibleGap {}

        Image {
            id: logo
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            Layout.preferredHeight: implicitWidth > 0 ? 200 * implicitHeight / implicitWidth : 35
            source: "images/orvane_logo.png"
            fillMode: Image.PreserveAspectFit
            mipmap: true
            smooth: true
        }
    }
}
