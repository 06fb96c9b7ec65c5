import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "TimeText.js" as TimeText

// The player's controls bar. It acts on the player and on the window's requests only; the
// details button raises infoRequested() because the bar holds no recording metadata.
Rectangle {
    id: bar

    property bool floating: false

    signal infoRequested()

    // The time text of a millisecond count: "--:--" when unknown, "m:ss" or "h:mm:ss".
    function formatTime(ms) {
        return ms < 0 ? "--:--" : TimeText.clock(Math.floor(ms / 1000))
    }

    readonly property int buttonWidth: floating ? 48 : 40
    readonly property int buttonHeight: floating ? 40 : 32
    readonly property int glyphSize: floating ? 22 : 20
    readonly property int timeWidth: floating ? 64 : 56
    readonly property color sliderAccent: "#ef6d5e"

    color: "#cc1a1a1a"
    radius: floating ? 12 : 0
    border.width: floating ? 1 : 0
    border.color: "#33ffffff"

    // Both sliders: the filled part in the accent colour, a white dot as the handle.
    component BarSlider: Slider {
        id: slider
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 100
            implicitHeight: 4
            width: slider.availableWidth
            height: implicitHeight
            radius: 2
            color: "#55ffffff"
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: bar.sliderAccent
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            implicitWidth: 14
            implicitHeight: 14
            radius: 7
            color: "#ffffff"
        }
    }

    component BarButton: IconButton {
        implicitWidth: bar.buttonWidth
        implicitHeight: bar.buttonHeight
        font.pixelSize: bar.glyphSize
        Layout.alignment: Qt.AlignVCenter
    }

    palette.windowText: "white"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: bar.floating ? 16 : 12
        spacing: bar.floating ? 16 : 12

        BarButton {
            objectName: "backButton"
            glyph: Glyphs.back
            tooltip: qsTr("Show library")
            onClicked: mainWindow.requestToggleLibrary()
        }
        BarButton {
            objectName: "settingsButton"
            glyph: Glyphs.settings
            tooltip: qsTr("Settings")
            onClicked: mainWindow.requestToggleSettings()
        }
        BarButton {
            objectName: "infoButton"
            glyph: Glyphs.info
            tooltip: qsTr("Details")
            visible: bridge.currentMedia.toString().length > 0
            onClicked: bar.infoRequested()
        }
        BarButton {
            objectName: "playButton"
            glyph: bridge.playing ? Glyphs.pause : Glyphs.play
            tooltip: bridge.playing ? qsTr("Pause") : qsTr("Play")
            implicitWidth: bar.floating ? 56 : 40
            font.pixelSize: bar.floating ? 28 : 20
            onClicked: bridge.toggle()
        }
        Label {
            objectName: "timeLabel"
            Layout.preferredWidth: bar.timeWidth
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            text: bar.formatTime(bridge.time)
        }
        BarSlider {
            id: seekSlider
            objectName: "seekSlider"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            from: 0
            to: 1
            // Follows the player only while the handle is not held, so position reports do not
            // pull it back during a drag; the seek is committed on release.
            Binding on value {
                when: !seekSlider.pressed
                value: bridge.position
                restoreMode: Binding.RestoreNone
            }
            onPressedChanged: {
                if (!pressed)
                    bridge.seek(value)
            }
        }
        Label {
            objectName: "lengthLabel"
            Layout.preferredWidth: bar.timeWidth
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            text: bar.formatTime(bridge.length)
        }
        RowLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter
            BarButton {
                objectName: "muteButton"
                glyph: bridge.muted ? Glyphs.mute : Glyphs.volume
                tooltip: bridge.muted ? qsTr("Unmute") : qsTr("Mute")
                onClicked: bridge.muted = !bridge.muted
            }
            BarSlider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.preferredWidth: 140
                Layout.alignment: Qt.AlignVCenter
                from: 0
                to: 100
                value: bridge.volume
                onMoved: bridge.volume = Math.round(value)
            }
        }
        BarButton {
            objectName: "fullScreenButton"
            glyph: mainWindow.fullScreen ? Glyphs.exitFullScreen : Glyphs.fullScreen
            tooltip: mainWindow.fullScreen ? qsTr("Exit fullscreen") : qsTr("Fullscreen")
            onClicked: mainWindow.requestToggleFullScreen()
        }
    }
}
