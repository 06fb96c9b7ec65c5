import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The player's side panel and the splash layer over a scriptable player.
Item {
    id: root
    width: 900
    height: 700

    Component { id: panelComp; SettingsPanel { anchors.fill: parent } }
    Component { id: splashComp; SplashLayer {} }

    SignalSpy { id: settingsSpy; target: mainWindow; signalName: "settingsToggleRequested" }

    TestCase {
        name: "SidePanel"
        when: windowShown

        property var panel: null

        function tracks(n) {
            const list = []
            for (let i = 0; i < n; ++i)
                list.push({ id: i + 1, name: "Track " + (i + 1) })
            return list
        }

        function init() {
            fixture.takeWarnings()
            bridge.set("audioTracks", [])
            bridge.set("subtitleTracks", [])
            bridge.set("currentAudioTrack", -1)
            bridge.set("currentSubtitleTrack", -1)
            bridge.set("aspectMode", 0)
            bridge.clearCalls()
            panel = createTemporaryObject(panelComp, root, { open: true })
            verify(panel)
            tryCompare(child("panel"), "x", 0)
            settingsSpy.clear()
        }
        function cleanup() {
            compare(fixture.takeWarnings(), [])
        }

        function child(name) {
            return findChild(panel, name)
        }
        function rowOf(section, index) {
            const list = section.children[0]
            return list.itemAtIndex(index)
        }

        function test_slidesWithOpen() {
            const p = child("panel")
            compare(p.width, 320)
            compare(p.height, root.height)
            compare(p.x, 0)
            tryCompare(child("scrim"), "opacity", 0.5)
            panel.open = false
            tryCompare(p, "x", -320)
            tryCompare(child("scrim"), "visible", false)
            verify(!p.visible)
            panel.open = true
            tryCompare(p, "x", 0)
        }

        function test_scrimKeepsPanelOpenCloseButtonRequests() {
            mouseClick(root, 700, 300)
            compare(settingsSpy.count, 0, "a click beside the panel does nothing")
            verify(panel.open)
            mouseClick(child("closeButton"))
            compare(settingsSpy.count, 1)
            compare(child("closeButton").tooltip, "Close")
            compare(child("closeButton").glyph, Glyphs.cancel)
        }

        function test_scrimTakesNoClicksWhileClosed() {
            panel.open = false
            tryCompare(child("scrim"), "visible", false)
            // A mouse area under the closed panel still gets its clicks.
            let clicked = 0
            const under = createTemporaryQmlObject(
                "import QtQuick; MouseArea { anchors.fill: parent }", root)
            under.clicked.connect(() => ++clicked)
            under.z = -1
            mouseClick(root, 700, 300)
            compare(clicked, 1)
        }

        function test_audioSectionHeight_data() {
            return [
                { tag: "none", n: 0, height: 40, empty: true },
                { tag: "one", n: 1, height: 44, empty: false },
                { tag: "three", n: 3, height: 124, empty: false },
                { tag: "many", n: 12, height: 200, empty: false },
            ]
        }
        function test_audioSectionHeight(data) {
            bridge.set("audioTracks", tracks(data.n))
            const section = child("audioSection")
            tryCompare(section, "height", data.height)
            const emptyText = section.children[1]
            compare(emptyText.visible, data.empty)
            compare(emptyText.text, "No audio tracks available")
            if (data.n > 5)
                verify(section.children[0].contentHeight > section.height, "the rest scrolls")
        }

        function test_audioPickAndFollow() {
            bridge.set("audioTracks", [{ id: 3, name: "English" }, { id: 7, name: "Español" }])
            bridge.set("currentAudioTrack", 3)
            const section = child("audioSection")
            tryCompare(section, "height", 2 * 36 + 4 + 8)
            tryVerify(() => rowOf(section, 1) !== null)
            compare(rowOf(section, 0).color, Qt.color("#33ef6d5e"))
            compare(rowOf(section, 1).color, Qt.color("transparent"))
            mouseClick(rowOf(section, 1))
            compare(bridge.calls, ["currentAudioTrack=7"])
            compare(rowOf(section, 1).color, Qt.color("#55ef6d5e"), "selected and hovered")
            compare(rowOf(section, 0).color, Qt.color("transparent"))
            // The player reports a change of its own.
            bridge.set("currentAudioTrack", 3)
            compare(rowOf(section, 0).color, Qt.color("#33ef6d5e"))
            compare(rowOf(section, 1).color, Qt.color("#22ffffff"), "only hovered")
        }

        function test_aspectModes() {
            const section = child("aspectSection")
            tryCompare(section, "height", 3 * 36 + 2 * 4 + 8)
            tryVerify(() => rowOf(section, 2) !== null)
            compare(section.children[0].count, 3)
            compare(rowOf(section, 0).modelData.name, "Auto")
            compare(rowOf(section, 1).modelData.name, "16:9")
            compare(rowOf(section, 2).modelData.name, "4:3")
            mouseClick(rowOf(section, 2))
            compare(bridge.calls, ["aspectMode=" + rowOf(section, 2).modelData.id])
        }

        function test_subtitleAvailability_data() {
            return [
                { tag: "empty list", list: [], has: false, first: -1 },
                { tag: "only the disabling entry", list: [{ id: -1, name: "Disable" }],
                  has: false, first: -1 },
                { tag: "one real entry", list: [{ id: -1, name: "Disable" }, { id: 4, name: "CC1" }],
                  has: true, first: 4 },
                { tag: "first real by position", list: [{ id: -1, name: "Disable" },
                    { id: 9, name: "A" }, { id: 2, name: "B" }], has: true, first: 9 },
            ]
        }
        function test_subtitleAvailability(data) {
            bridge.set("subtitleTracks", data.list)
            compare(panel.hasSubtitles, data.has)
            compare(panel.firstSubtitleId(), data.first)
            compare(child("subtitleSwitch").enabled, data.has)
            compare(child("subtitleLabel").text, data.has ? "Show subtitles" : "No subtitles available")
            compare(child("subtitleLabel").color, Qt.color(data.has ? "white" : "#88ffffff"))
            compare(child("subtitleSwitch").indicator.opacity, data.has ? 1.0 : 0.4)
            const sw = child("subtitleSwitch")
            verify(child("subtitleLabel").x >= sw.x + sw.indicator.x + sw.indicator.width,
                   "the label stands beside the pill, not over it")
        }

        function test_subtitleSwitchWrites() {
            bridge.set("subtitleTracks", [{ id: -1, name: "Disable" }, { id: 5, name: "CC1" }])
            const sw = child("subtitleSwitch")
            verify(!sw.checked)
            mouseClick(sw)
            compare(bridge.calls, ["currentSubtitleTrack=5"])
            verify(sw.checked)
            mouseClick(sw)
            compare(bridge.calls, ["currentSubtitleTrack=5", "currentSubtitleTrack=-1"])
            verify(!sw.checked)
            // A track switched on by the player shows, and writes nothing back.
            bridge.clearCalls()
            bridge.set("currentSubtitleTrack", 5)
            verify(sw.checked)
            compare(bridge.calls, [])
        }

        function test_splashFitsOverBlack_data() {
            return [
                { tag: "wide window", w: 900, h: 300 },
                { tag: "tall window", w: 400, h: 700 },
            ]
        }
        function test_splashFitsOverBlack(data) {
            const splash = createTemporaryObject(splashComp, root, { width: data.w, height: data.h })
            const image = splash.children[1]
            tryCompare(image, "status", Image.Ready)
            compare(splash.children[0].color, Qt.color("black"))
            compare(image.fillMode, Image.PreserveAspectFit)
            const scale = Math.min(data.w / 3840, data.h / 2160)
            fuzzyCompare(image.paintedWidth, 3840 * scale, 2)
            fuzzyCompare(image.paintedHeight, 2160 * scale, 2)
            // Decoded at about the layer's size, not at the picture's own 3840 x 2160: at least
            // what is painted, at most what would cover the whole layer.
            const cover = Math.max(data.w / 3840, data.h / 2160)
            verify(image.implicitWidth >= image.paintedWidth - 1, image.implicitWidth)
            verify(image.implicitWidth <= 3840 * cover + 2, image.implicitWidth)
            verify(image.implicitHeight <= 2160 * cover + 2, image.implicitHeight)
        }

        // A hidden splash (the whole time nothing plays) holds no decoded picture.
        function test_hiddenSplashHoldsNoImage() {
            const splash = createTemporaryObject(splashComp, root, { width: 900, height: 500 })
            const image = splash.children[1]
            tryCompare(image, "status", Image.Ready)
            splash.visible = false
            compare(image.status, Image.Null)
            compare(image.implicitWidth, 0)
            splash.visible = true
            tryCompare(image, "status", Image.Ready)
        }
    }
}
