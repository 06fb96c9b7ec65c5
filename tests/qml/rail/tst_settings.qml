import QtQuick
import QtTest
import Ombrel 1.0

// The Settings screen over the real preferences: what each row shows, and what each choice
// stores.
Item {
    id: host
    width: 1000
    height: 700

    Component {
        id: screenComponent
        SettingsView {}
    }

    SignalSpy { id: libraryRootSpy; target: settings; signalName: "libraryRootChanged" }
    SignalSpy { id: exportDirSpy; target: settings; signalName: "exportDirChanged" }
    SignalSpy { id: videoSpy; target: settings; signalName: "videoCodecChanged" }
    SignalSpy { id: audioSpy; target: settings; signalName: "audioCodecChanged" }
    SignalSpy { id: atsc3Spy; target: settings; signalName: "showAtsc3Changed" }

    TestCase {
        id: tc
        name: "SettingsView"
        when: windowShown

        property var screen: null

        function init() {
            fixture.clearPreferences()
            transcoder.setAvailable(true)
            bridge.set("currentMedia", "")
            mainWindow.clearCalls()
            filePicker.clear()
            screen = createTemporaryObject(screenComponent, host, {width: host.width, height: host.height})
            verify(screen)
            waitForRendering(screen)
            for (const spy of [libraryRootSpy, exportDirSpy, videoSpy, audioSpy, atsc3Spy])
                spy.clear()
        }

        function cleanup() {
            compare(fixture.takeWarnings(), [])
        }

        function named(name) {
            const found = findChild(screen, name)
            verify(found, "no item named " + name)
            return found
        }

        // The user clicks a Change… button and picks url in the folder picker, or cancels it.
        function choose(button, url) {
            filePicker.answer = url
            mouseClick(named(button))
        }
        function cancel(button) {
            filePicker.answer = ""
            mouseClick(named(button))
        }

        function detailOf(rowName) {
            return findChild(named(rowName), "detail")
        }

        function test_pathOf_data() {
            return [
                {tag: "unix folder", url: "file:///home/me/Orvane Recordings", text: "/home/me/Orvane Recordings"},
                {tag: "drive letter", url: "file:///C:/Users/me/Videos", text: "C:/Users/me/Videos"},
                {tag: "network share", url: "file://server/share/tv", text: "server/share/tv"},
                {tag: "empty", url: "", text: ""},
            ]
        }
        function test_pathOf(data) {
            compare(screen.pathOf(data.url), data.text)
        }

        function test_libraryFolder() {
            const detail = detailOf("libraryRow")
            compare(detail.text, "Not set")
            const chosen = fixture.folder("recordings")
            cancel("libraryChange")
            compare(settings.libraryRoot.toString(), "")
            compare(libraryRootSpy.count, 0)

            choose("libraryChange", chosen)
            compare(settings.libraryRoot, chosen)
            compare(libraryRootSpy.count, 1)
            compare(fixture.stored("libraryRoot"), chosen)
            compare(detail.text, chosen.toString().substring(7))

            // The same folder again announces nothing, so the library is not scanned again.
            choose("libraryChange", chosen)
            compare(libraryRootSpy.count, 1)

            // A folder chosen elsewhere shows at once.
            const other = fixture.folder("elsewhere")
            settings.libraryRoot = other
            compare(detail.text, other.toString().substring(7))
        }

        // Each Change… button asks the window's folder picker, under its own title, starting
        // at the folder set (nowhere in particular while no recordings folder is set).
        function test_changeAsksThePicker_data() {
            return [
                {tag: "recordings, none set", button: "libraryChange", title: "Choose recordings folder", key: "libraryRoot", folder: ""},
                {tag: "recordings", button: "libraryChange", title: "Choose recordings folder", key: "libraryRoot", folder: "recordings"},
                {tag: "export, default", button: "exportChange", title: "Choose export folder", key: "exportDir", folder: ""},
                {tag: "export, chosen", button: "exportChange", title: "Choose export folder", key: "exportDir", folder: "exports"},
            ]
        }
        function test_changeAsksThePicker(data) {
            if (data.folder !== "")
                settings[data.key] = fixture.folder(data.folder)
            cancel(data.button)
            compare(filePicker.requests.length, 1)
            const request = filePicker.requests[0]
            compare(request.kind, "folder")
            compare(request.title, data.title)
            compare(request.start, settings[data.key])
        }

        function test_exportFolder() {
            const detail = detailOf("exportRow")
            const reset = named("exportReset")
            const defaultDir = settings.exportDir
            verify(defaultDir.toString().endsWith("/Orvane Exports"), defaultDir)
            compare(detail.text, defaultDir.toString().substring(7))
            verify(!reset.enabled)

            // The default folder while none is stored stores nothing.
            choose("exportChange", defaultDir)
            verify(!fixture.isStored("exportDir"))
            verify(!reset.enabled)
            compare(exportDirSpy.count, 0)

            const chosen = fixture.folder("exports")
            cancel("exportChange")
            verify(!fixture.isStored("exportDir"))
            choose("exportChange", chosen)
            compare(fixture.stored("exportDir"), chosen)
            compare(detail.text, chosen.toString().substring(7))
            verify(reset.enabled)

            mouseClick(reset)
            verify(!fixture.isStored("exportDir"))
            compare(detail.text, defaultDir.toString().substring(7))
            verify(!reset.enabled)
        }

        function test_exportRowsNeedTheConverter() {
            const rows = ["exportRow", "videoRow", "audioRow"]
            const atsc3 = named("atsc3Row")
            for (const r of rows)
                verify(named(r).visible, r)
            const below = atsc3.y
            // Without ffmpeg, from start-up on.
            transcoder.setAvailable(false)
            screen = createTemporaryObject(screenComponent, host, {width: host.width, height: host.height})
            waitForRendering(screen)
            for (const r of rows)
                verify(!named(r).visible, r)
            // The ATSC 3.0 row closes up under the recordings-folder row.
            const library = named("libraryRow")
            const closed = named("atsc3Row")
            compare(closed.y, library.y + library.height + 8)
            verify(closed.y < below)
        }

        // The stored text as written by someone else, and the pill that shows selected.
        function test_pillsFollowStoredValue_data() {
            return [
                {tag: "video unset", key: "videoCodec", value: undefined, on: "videoH264", off: "videoHevc"},
                {tag: "video hevc", key: "videoCodec", value: "hevc", on: "videoHevc", off: "videoH264"},
                {tag: "video unknown", key: "videoCodec", value: "av1", on: "videoH264", off: "videoHevc"},
                {tag: "video HEVC upper case", key: "videoCodec", value: "HEVC", on: "videoH264", off: "videoHevc"},
                {tag: "audio unset", key: "audioCodec", value: undefined, on: "audioCopy", off: "audioAac"},
                {tag: "audio aac", key: "audioCodec", value: "aac", on: "audioAac", off: "audioCopy"},
                {tag: "audio unknown", key: "audioCodec", value: "opus", on: "audioCopy", off: "audioAac"},
            ]
        }
        function test_pillsFollowStoredValue(data) {
            screen.destroy()
            if (data.value !== undefined)
                fixture.storeRaw(data.key, data.value)
            screen = createTemporaryObject(screenComponent, host, {width: host.width, height: host.height})
            verify(named(data.on).selected)
            verify(!named(data.off).selected)
        }

        function test_pillClicks_data() {
            return [
                {tag: "hevc", pill: "videoHevc", other: "videoH264", key: "videoCodec", value: "hevc", spy: videoSpy},
                {tag: "h264 back", pill: "videoH264", other: "videoHevc", key: "videoCodec", value: "h264", spy: videoSpy, from: "hevc"},
                {tag: "aac", pill: "audioAac", other: "audioCopy", key: "audioCodec", value: "aac", spy: audioSpy},
                {tag: "copy back", pill: "audioCopy", other: "audioAac", key: "audioCodec", value: "copy", spy: audioSpy, from: "aac"},
            ]
        }
        function test_pillClicks(data) {
            if (data.from) {
                settings[data.key] = data.from
                data.spy.clear()
            }
            const pill = named(data.pill)
            mouseClick(pill)
            compare(settings[data.key], data.value)
            compare(fixture.stored(data.key), data.value)
            verify(pill.selected)
            verify(!named(data.other).selected)
            compare(data.spy.count, 1)

            // The selected pill again stores and changes nothing.
            mouseClick(pill)
            compare(data.spy.count, 1)
            verify(pill.selected)
            verify(!named(data.other).selected)
        }

        function test_selectedPillWhenUnsetStoresNothing() {
            mouseClick(named("videoH264"))
            mouseClick(named("audioCopy"))
            verify(!fixture.isStored("videoCodec"))
            verify(!fixture.isStored("audioCodec"))
            compare(videoSpy.count + audioSpy.count, 0)
        }

        function test_atsc3Switch() {
            const sw = named("atsc3Switch")
            verify(!sw.checked)
            mouseClick(sw)
            verify(settings.showAtsc3)
            compare(fixture.stored("showAtsc3"), true)
            compare(atsc3Spy.count, 1)
            mouseClick(sw)
            verify(!settings.showAtsc3)
            compare(atsc3Spy.count, 2)

            // A change from elsewhere moves the switch, also after user toggles, and writes
            // nothing back.
            settings.showAtsc3 = true
            verify(sw.checked)
            settings.showAtsc3 = false
            verify(!sw.checked)
            compare(atsc3Spy.count, 4)

            // The keyboard toggles it while it has focus.
            sw.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(settings.showAtsc3)
            verify(sw.checked)
        }

        function test_columnWidth_data() {
            return [
                {tag: "narrow", width: 700, column: 652},
                {tag: "exactly 768", width: 768, column: 720},
                {tag: "wide", width: 1200, column: 720},
            ]
        }
        function test_columnWidth(data) {
            screen.width = data.width
            const row = named("libraryRow")
            compare(row.width, data.column)
            compare(row.mapToItem(screen, 0, 0).x, 24)
        }

        function test_longPathElidedInTheMiddle() {
            screen.width = 500
            const deep = fixture.folder("a-rather-long-folder-name/that-goes-on/and-on-and-on/for-quite-a-while/Last Folder")
            settings.libraryRoot = deep
            const detail = detailOf("libraryRow")
            verify(detail.truncated)
            compare(detail.elide, Text.ElideMiddle)
        }

        function test_backToVideo() {
            const back = named("backToVideo")
            verify(!back.visible)
            bridge.set("currentMedia", "file:///tmp/rec/master.m3u8")
            verify(back.visible)
            mouseClick(back)
            compare(mainWindow.calls, ["requestToggleLibrary()"])
            bridge.set("currentMedia", "")
            verify(!back.visible)
        }

        function test_clicksStopAtTheScreen() {
            let passed = 0
            const under = createTemporaryQmlObject("import QtQuick; MouseArea { anchors.fill: parent; z: -1 }", host)
            under.clicked.connect(function () { ++passed })
            // An empty spot of the header, and one of the body.
            mouseClick(screen, screen.width - 20, 20)
            mouseClick(screen, screen.width - 20, screen.height - 20)
            compare(passed, 0)
        }
    }
}
