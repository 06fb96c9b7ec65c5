import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The controls bar over a scriptable player and the real main window's requests.
Item {
    id: root
    width: 1000
    height: 200

    Component {
        id: barComp
        ControlsBar {
            width: root.width
            height: floating ? 80 : 72
            anchors.bottom: parent.bottom
        }
    }

    SignalSpy { id: librarySpy; target: mainWindow; signalName: "libraryToggleRequested" }
    SignalSpy { id: settingsSpy; target: mainWindow; signalName: "settingsToggleRequested" }
    SignalSpy { id: fullScreenSpy; target: mainWindow; signalName: "toggleFullScreenRequested" }
    SignalSpy { id: infoSpy; signalName: "infoRequested" }

    TestCase {
        name: "ControlsBar"
        when: windowShown

        property var bar: null

        function init() {
            fixture.takeWarnings()
            bridge.set("playing", false)
            bridge.set("muted", false)
            bridge.set("volume", 100)
            bridge.set("position", 0)
            bridge.set("time", -1)
            bridge.set("length", -1)
            bridge.set("currentMedia", "file:///rec/master.m3u8")
            bridge.clearCalls()
            bar = createTemporaryObject(barComp, root)
            verify(bar)
            infoSpy.target = bar
            for (const spy of [librarySpy, settingsSpy, fullScreenSpy, infoSpy])
                spy.clear()
        }
        function cleanup() {
            compare(fixture.takeWarnings(), [])
        }

        function child(name) {
            return findChild(bar, name)
        }

        function test_formatTime_data() {
            return [
                { tag: "unknown", ms: -1, text: "--:--" },
                { tag: "zero", ms: 0, text: "0:00" },
                { tag: "below a second", ms: 999, text: "0:00" },
                { tag: "minute", ms: 65000, text: "1:05" },
                { tag: "minutes", ms: 309000, text: "5:09" },
                { tag: "last minute of an hour", ms: 3599999, text: "59:59" },
                { tag: "hour", ms: 3600000, text: "1:00:00" },
                { tag: "hours", ms: 3725000, text: "1:02:05" },
                { tag: "hours padded", ms: 3909000, text: "1:05:09" },
            ]
        }
        function test_formatTime(data) {
            compare(bar.formatTime(data.ms), data.text)
        }

        function test_timeLabelsFollowPlayer() {
            compare(child("timeLabel").text, "--:--")
            compare(child("lengthLabel").text, "--:--")
            bridge.set("time", 65000)
            bridge.set("length", 3725000)
            compare(child("timeLabel").text, "1:05")
            compare(child("lengthLabel").text, "1:02:05")
            compare(child("timeLabel").horizontalAlignment, Text.AlignRight)
            compare(child("lengthLabel").horizontalAlignment, Text.AlignLeft)
            compare(child("timeLabel").color, "#ffffff")
        }

        function test_stateGlyphsAndTooltips_data() {
            return [
                { tag: "paused", button: "playButton", prop: "playing", value: false,
                  glyph: Glyphs.play, tip: "Play" },
                { tag: "playing", button: "playButton", prop: "playing", value: true,
                  glyph: Glyphs.pause, tip: "Pause" },
                { tag: "sound on", button: "muteButton", prop: "muted", value: false,
                  glyph: Glyphs.volume, tip: "Mute" },
                { tag: "muted", button: "muteButton", prop: "muted", value: true,
                  glyph: Glyphs.mute, tip: "Unmute" },
            ]
        }
        function test_stateGlyphsAndTooltips(data) {
            bridge.set(data.prop, data.value)
            const b = child(data.button)
            compare(b.glyph, data.glyph)
            compare(b.tooltip, data.tip)
        }

        function test_fixedTooltips_data() {
            return [
                { tag: "back", button: "backButton", glyph: Glyphs.back, tip: "Show library" },
                { tag: "settings", button: "settingsButton", glyph: Glyphs.settings, tip: "Settings" },
                { tag: "details", button: "infoButton", glyph: Glyphs.info, tip: "Details" },
                { tag: "full screen", button: "fullScreenButton", glyph: Glyphs.fullScreen,
                  tip: "Fullscreen" },
            ]
        }
        function test_fixedTooltips(data) {
            const b = child(data.button)
            compare(b.glyph, data.glyph)
            compare(b.tooltip, data.tip)
        }

        function test_fullScreenGlyph() {
            fixture.setFullScreen(true)
            tryCompare(mainWindow, "fullScreen", true)
            compare(child("fullScreenButton").glyph, Glyphs.exitFullScreen)
            compare(child("fullScreenButton").tooltip, "Exit fullscreen")
            fixture.setFullScreen(false)
            tryCompare(mainWindow, "fullScreen", false)
            compare(child("fullScreenButton").glyph, Glyphs.fullScreen)
        }

        function test_clicks() {
            mouseClick(child("backButton"))
            compare(librarySpy.count, 1)
            mouseClick(child("settingsButton"))
            compare(settingsSpy.count, 1)
            mouseClick(child("infoButton"))
            compare(infoSpy.count, 1)
            mouseClick(child("fullScreenButton"))
            compare(fullScreenSpy.count, 1)
            mouseClick(child("playButton"))
            mouseClick(child("muteButton"))
            compare(bridge.calls, ["toggle()", "muted=true"])
            compare(bridge.muted, true)
            compare(librarySpy.count + settingsSpy.count + infoSpy.count + fullScreenSpy.count, 4)
        }

        function test_detailsHiddenWithoutMedia() {
            verify(child("infoButton").visible)
            bridge.set("currentMedia", "")
            verify(!child("infoButton").visible)
        }

        function test_seekCommitsOnRelease() {
            const slider = child("seekSlider")
            bridge.set("position", 0.25)
            compare(slider.value, 0.25)
            const y = slider.height / 2
            mousePress(slider, slider.leftPadding + slider.availableWidth * 0.25, y)
            mouseMove(slider, slider.leftPadding + slider.availableWidth * 0.6, y)
            verify(slider.value > 0.5)
            const dragged = slider.value
            // The player keeps reporting its position during the drag.
            bridge.set("position", 0.3)
            compare(slider.value, dragged, "position reports do not pull the handle back")
            compare(bridge.calls, [], "dragging does not seek")
            mouseRelease(slider, slider.leftPadding + slider.availableWidth * 0.6, y)
            compare(bridge.calls, ["seek(" + dragged.toFixed(4) + ")"])
            // Released, the handle follows the player again.
            bridge.set("position", 0.7)
            compare(slider.value, 0.7)
        }

        function test_volume() {
            const slider = child("volumeSlider")
            compare(slider.from, 0)
            compare(slider.to, 100)
            bridge.set("volume", 35)
            compare(slider.value, 35)
            bridge.set("muted", true)
            compare(slider.value, 35, "muting leaves the slider")
            mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.8, slider.height / 2)
            verify(bridge.calls.length > 0)
            for (const call of bridge.calls)
                compare(call, "volume=" + Math.round(slider.value))
            verify(slider.value > 70 && slider.value < 90, slider.value)
            compare(bridge.volume, Math.round(slider.value))
            // A change made elsewhere (the window's keys) still moves the slider.
            bridge.set("volume", 10)
            compare(slider.value, 10)
        }

        function test_look_data() {
            return [
                { tag: "windowed", floating: false, w: 40, h: 32, px: 20, playW: 40, playPx: 20,
                  radius: 0, border: 0, spacing: 12, timeW: 56 },
                { tag: "floating", floating: true, w: 48, h: 40, px: 22, playW: 56, playPx: 28,
                  radius: 12, border: 1, spacing: 16, timeW: 64 },
            ]
        }
        function test_look(data) {
            bar.floating = data.floating
            tryCompare(child("backButton"), "width", data.w)
            compare(bar.color, Qt.rgba(0x1a / 255, 0x1a / 255, 0x1a / 255, 0xcc / 255))
            compare(bar.radius, data.radius)
            compare(bar.border.width, data.border)
            for (const name of ["backButton", "settingsButton", "infoButton", "muteButton",
                                "fullScreenButton"]) {
                const b = child(name)
                compare(b.width, data.w, name)
                compare(b.height, data.h, name)
                compare(b.font.pixelSize, data.px, name)
            }
            compare(child("playButton").width, data.playW)
            compare(child("playButton").height, data.h)
            compare(child("playButton").font.pixelSize, data.playPx)
            compare(child("timeLabel").width, data.timeW)
            compare(child("lengthLabel").width, data.timeW)
            compare(child("volumeSlider").width, 140)
            // Mute and volume sit together, 1 apart, however wide the bar's spacing.
            const mute = child("muteButton")
            const vol = child("volumeSlider")
            compare(vol.x - (mute.x + mute.width), 1)
            const back = child("backButton")
            const settingsButton = child("settingsButton")
            compare(settingsButton.x - (back.x + back.width), data.spacing)
        }
    }
}
