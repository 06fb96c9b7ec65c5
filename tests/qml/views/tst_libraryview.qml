import QtQuick
import QtTest

// This Computer over a temporary library folder: its four states, the search, play, delete and
// what each button raises.
Item {
    id: host
    width: 1000
    height: 700

    TestCase {
        id: testCase
        name: "LibraryView"
        when: windowShown
        width: 1000
        height: 700

        readonly property string channel1: "1000000000005002"
        readonly property string channel3: "3000000000005002"

        property var view: null

        SignalSpy { id: browseSpy; signalName: "browseBoxRequested" }
        SignalSpy { id: generationSpy; signalName: "generationRequested" }
        SignalSpy { id: noticeSpy; signalName: "notice" }
        SignalSpy { id: detailsSpy; signalName: "detailsRequested" }

        function makeView() {
            const c = Qt.createComponent("qrc:/qml/Ombrel/LibraryView.qml")
            compare(c.status, Component.Ready, c.errorString())
            const v = createTemporaryObject(c, host, { width: 1000, height: 700 })
            verify(v)
            for (const spy of [browseSpy, generationSpy, noticeSpy, detailsSpy]) {
                spy.clear()
                spy.target = v
            }
            return v
        }

        function child(name) {
            const item = findChild(view, name)
            verify(item, "no item " + name)
            return item
        }

        // A library folder with the given recordings ({basename, program, atsc3, playlist}),
        // chosen as the library.
        function useLibrary(recordings) {
            const lib = testEnv.newFolder()
            const paths = []
            for (const r of recordings)
                paths.push(testEnv.writeRecording(lib, r.basename, r.program,
                                                  r.atsc3 ? channel3 : channel1, r.playlist === true))
            settings.libraryRoot = lib
            libraryModel.refresh()
            return { url: lib, paths: paths }
        }

        function init() {
            filePicker.clear()
            settings.libraryRoot = ""
            settings.showAtsc3 = false
            settings.browseMode = "grid"
            libraryFilter.filterText = ""
            localSeries.seriesView.key = ""
            bridge.set("currentMedia", "")
            transcoder.reset()
            callLog.clear()
            mainWindow.textInputFocused = false
            testEnv.takeWarnings()
            view = makeView()
        }

        function cleanup() {
            view = null
            compare(testEnv.takeWarnings(), [])
        }

        readonly property var news: ({ basename: "News-1", program: '{"name":"News","title":"Evening","series_id":7,"start_time":1700000000}' })
        readonly property var film: ({ basename: "Film-1", program: '{"name":"Film","title":"","start_time":1700100000}', playlist: true })

        // Which panel shows, and whether the header, the search band and the toggle do, for each
        // library state.
        function test_states_data() {
            return [
                { tag: "no folder", setup: "none", panel: "noFolderPanel", header: false, band: false, toggle: false },
                { tag: "empty folder", setup: "empty", panel: "emptyFolderPanel", header: true, band: false, toggle: false },
                { tag: "missing folder", setup: "missing", panel: "emptyFolderPanel", header: true, band: false, toggle: false },
                { tag: "only hidden ATSC 3.0", setup: "atsc3", panel: "noMatchPanel", header: true, band: true, toggle: true },
                { tag: "recordings", setup: "recordings", panel: "browser", header: true, band: true, toggle: true },
            ]
        }

        function test_states(data) {
            bridge.set("currentMedia", "file:///tmp/some/master.m3u8")
            if (data.setup === "empty") {
                settings.libraryRoot = testEnv.newFolder()
            } else if (data.setup === "missing") {
                const gone = testEnv.newFolder()
                testEnv.removeFolder(gone.toString().replace("file://", ""))
                settings.libraryRoot = gone
                const logged = testEnv.takeWarnings()
                compare(logged.length, 1)
                verify(logged[0].startsWith("scanLocalFolder: library root does not exist"))
            } else if (data.setup === "atsc3") {
                useLibrary([{ basename: "A3", program: '{"name":"Three"}', atsc3: true }])
            } else if (data.setup === "recordings") {
                useLibrary([news, film])
            }
            const panels = ["noFolderPanel", "emptyFolderPanel", "noMatchPanel", "browser"]
            for (const p of panels) {
                const item = child(p)
                const shown = item.visible && item.width > 0
                compare(shown, p === data.panel, p)
            }
            compare(child("searchBand").visible, data.band)
            compare(child("searchBand").height, data.band ? 48 : 0)
            compare(child("modeToggle").visible, data.toggle)
            // The header, and with it "Back to video", is gone without a folder.
            compare(child("backButton").visible, data.header)
            compare(child("refreshButton").visible, data.header)
            if (data.setup === "atsc3") {
                compare(child("noMatchText").text, "No recordings match the current filters")
                compare(child("noMatchClearButton").visible, false)
            }
            if (data.setup === "empty" || data.setup === "missing") {
                compare(child("emptyFolderPath").text, settings.libraryRoot.toString().substring(7))
                // A missing folder says so instead of asking for tn_metadata.db files.
                compare(child("emptyFolderTitle").text, data.setup === "missing"
                        ? "The library folder is missing" : "No recordings found")
                compare(child("emptyFolderHint").text.indexOf("tn_metadata.db") >= 0,
                        data.setup === "empty")
            }
            compare(child("unreadableNote").visible, false)
        }

        // Folders whose metadata cannot be read are counted in the header, named on hover.
        function test_unreadableNote_data() {
            return [
                { tag: "one", broken: ["Broken-A"], text: "1 folder couldn't be read" },
                { tag: "two", broken: ["Broken-A", "Broken-B"], text: "2 folders couldn't be read" },
                { tag: "only broken folders", broken: ["Broken-A"], alone: true,
                  text: "1 folder couldn't be read" },
            ]
        }

        function test_unreadableNote(data) {
            const lib = testEnv.newFolder()
            if (!data.alone)
                testEnv.writeRecording(lib, news.basename, news.program, channel1, false)
            for (const b of data.broken)
                verify(testEnv.writeBrokenRecording(lib, b).length > 0)
            settings.libraryRoot = lib
            libraryModel.refresh()
            const logged = testEnv.takeWarnings()
            compare(logged.length, data.broken.length)
            const note = child("unreadableNote")
            verify(note.visible)
            compare(note.text, data.text)
            compare(note.names, data.broken.join("\n"))
            const tip = findChild(note, "unreadableTip")
            compare(tip.delay, 500)
            compare(tip.contentItem.textFormat, Text.PlainText)
            compare(tip.text, data.broken.join("\n"))
            compare(child("emptyFolderPanel").visible, data.alone === true)
        }

        function test_browseBox() {
            mouseClick(child("browseBoxButton"))
            compare(browseSpy.count, 1)
        }

        function test_backToVideo() {
            useLibrary([news])
            verify(!child("backButton").visible)
            bridge.set("currentMedia", "file:///tmp/x/master.m3u8")
            verify(child("backButton").visible)
            const before = mainWindow.toggleCalls
            mouseClick(child("backButton"))
            compare(mainWindow.toggleCalls, before + 1)
        }

        function test_subtitle_data() {
            return [
                { tag: "with exporter", available: true },
                { tag: "without exporter", available: false },
            ]
        }

        function test_subtitle(data) {
            transcoder.setAvailable(data.available)
            view = makeView()
            const lib = useLibrary([news]).url.toString().substring(7)
            const exports = settings.exportDir.toString().substring(7)
            compare(child("subtitle").text, data.available ? lib + " · MP4 exports go to " + exports : lib)
        }

        // In a short header each folder is shortened in its own middle: both keep their ends.
        function test_subtitleElidesEachFolder() {
            transcoder.setAvailable(true)
            view = makeView()
            useLibrary([news])
            const libText = child("libraryPathText")
            const exportText = child("exportPathText")
            compare(libText.text, settings.libraryRoot.toString().substring(7))
            compare(exportText.text, "· MP4 exports go to " + settings.exportDir.toString().substring(7))
            view.width = 640
            tryVerify(function() { return libText.truncated && exportText.truncated }, 2000,
                      "widths " + libText.width + " and " + exportText.width)
            verify(libText.width >= 80 && exportText.width >= 80, "both paths keep room of their own: " + libText.width + ", " + exportText.width)
            compare(libText.elide, Text.ElideMiddle)
            compare(exportText.elide, Text.ElideMiddle)
        }

        function test_search() {
            useLibrary([news, film])
            const band = child("searchBand")
            band.field.forceActiveFocus()
            keyClick("z")
            keyClick("z")
            compare(libraryFilter.filterText, "zz")
            tryCompare(child("noMatchPanel"), "visible", true)
            compare(child("noMatchText").text, "No recordings match \"zz\"")
            verify(child("noMatchClearButton").visible)
            verify(child("clearSearchButton").visible)
            mouseClick(child("noMatchClearButton"))
            compare(libraryFilter.filterText, "")
            verify(child("browser").visible)
            verify(!child("clearSearchButton").visible)

            band.text = "even"
            compare(libraryFilter.count, 1)
            view.clearSearch()
            compare(band.text, "")
            compare(libraryFilter.count, 2)
        }

        // Typing in the field switches the window's player keys off; hiding the view gives the focus
        // up, and the field refuses the focus while hidden.
        function test_searchFocusGate() {
            useLibrary([news])
            const field = child("searchBand").field
            view.focusSearch()
            verify(field.activeFocus)
            verify(mainWindow.textInputFocused)
            view.visible = false
            verify(!field.activeFocus)
            verify(!mainWindow.textInputFocused)
            field.forceActiveFocus()
            verify(!field.activeFocus)
            verify(!mainWindow.textInputFocused)
            view.visible = true
        }

        function test_focusSearch_data() {
            return [
                { tag: "no folder", setup: "none", focused: false },
                { tag: "empty folder", setup: "empty", focused: false },
                { tag: "recordings", setup: "recordings", focused: true },
                { tag: "series open", setup: "series", focused: true },
            ]
        }

        function test_focusSearch(data) {
            if (data.setup === "empty")
                settings.libraryRoot = testEnv.newFolder()
            if (data.setup === "recordings" || data.setup === "series")
                useLibrary([news, film])
            const band = child("searchBand")
            band.text = data.setup === "none" || data.setup === "empty" ? "" : "e"
            if (data.setup === "series") {
                localSeries.seriesView.key = "s:7"
                verify(!band.visible)
                verify(!child("modeToggle").visible)
                verify(child("browser").visible)
            }
            view.focusSearch()
            compare(band.field.activeFocus, data.focused)
            if (data.focused) {
                compare(localSeries.seriesView.key, "")
                compare(band.field.selectedText, "e")
            }
        }

        // An open series stays on screen when the search matches nothing in the browse view.
        function test_seriesStaysWithoutMatches() {
            useLibrary([news, film])
            child("searchBand").text = "zzz"
            localSeries.seriesView.key = "s:7"
            verify(child("browser").visible)
            verify(!child("noMatchPanel").visible)
        }

        function test_play_data() {
            return [
                { tag: "with playlists", playlist: true },
                { tag: "without playlists", playlist: false },
            ]
        }

        function test_play(data) {
            const lib = useLibrary([{ basename: "P", program: '{"name":"Show","title":"Part"}', playlist: data.playlist }])
            const rec = libraryModel.recordingForPath(lib.paths[0])
            view.play(rec)
            if (data.playlist) {
                compare(callLog.calls, ["recordingState.play(" + rec.masterUrl + ", " + rec.path + ")"])
                compare(generationSpy.count, 0)
            } else {
                compare(callLog.calls, [])
                compare(generationSpy.count, 1)
                compare(generationSpy.signalArguments[0][0], rec.path)
                compare(generationSpy.signalArguments[0][1], rec.masterUrl)
                compare(generationSpy.signalArguments[0][2].name, "Show")
                compare(generationSpy.signalArguments[0][2].title, "Part")
            }
        }

        // A delete is refused whole while any recording of the set is exporting or waits to; the
        // recording in the player is stopped before its folder goes, a device stream is not.
        function test_remove_data() {
            return [
                { tag: "exporting", exporting: 0, refused: true },
                { tag: "one of two queued", queued: 1, refused: true },
                { tag: "plain", refused: false, stop: false },
                { tag: "playing", playing: 0, refused: false, stop: true },
                { tag: "device stream", stream: true, refused: false, stop: false },
            ]
        }

        function test_remove(data) {
            const lib = useLibrary([news, film])
            if (data.exporting !== undefined)
                transcoder.accept(lib.paths[data.exporting], "News", "/exports")
            if (data.queued !== undefined) {
                transcoder.accept("/elsewhere/rec", "Other", "/exports")
                transcoder.accept(lib.paths[data.queued], "Film", "/exports")
                compare(transcoder.queue, [lib.paths[data.queued]])
            }
            if (data.playing !== undefined)
                bridge.set("currentMedia", libraryModel.recordingForPath(lib.paths[data.playing]).masterUrl)
            if (data.stream)
                bridge.set("currentMedia", "file:///tmp/Ombrel_master_12.m3u8")
            const media = bridge.currentMedia
            callLog.clear()
            view.remove(lib.paths)
            if (data.refused) {
                compare(noticeSpy.count, 1)
                compare(noticeSpy.signalArguments[0][0], "That recording is in the export queue. Cancel its export in Activity or let it finish, then delete it.")
                compare(noticeSpy.signalArguments[0][1], true)
                compare(callLog.calls, [])
                compare(libraryModel.count, 2)
                verify(testEnv.exists(lib.paths[0]) && testEnv.exists(lib.paths[1]))
                compare(bridge.currentMedia, media)
                return
            }
            compare(noticeSpy.count, 0)
            compare(callLog.calls.length, data.stop ? 2 : 1)
            if (data.stop)
                compare(callLog.calls[0], "bridge.stop()")
            verify(callLog.calls[callLog.calls.length - 1].startsWith("deleted "))
            compare(libraryModel.count, 0)
            compare(bridge.currentMedia.toString().length > 0, data.stream === true)
        }

        // What the rows and cards raise reaches the view: play, details, delete by path.
        function test_delegateSignals_data() {
            return [ { tag: "row", comp: "episodeRow" }, { tag: "card", comp: "episodeCard" } ]
        }

        function test_delegateSignals(data) {
            const lib = useLibrary([film])
            const rec = libraryModel.recordingForPath(lib.paths[0])
            const item = child("browser")[data.comp].createObject(host, { rec: rec })
            verify(item)
            item.playRequested()
            compare(callLog.calls, ["recordingState.play(" + rec.masterUrl + ", " + rec.path + ")"])
            item.detailsRequested({ name: "Film" })
            compare(detailsSpy.count, 1)
            compare(detailsSpy.signalArguments[0][0].name, "Film")
            item.deleteRequested()
            compare(libraryModel.count, 0)
            item.destroy()
        }

        // Without ffmpeg the card carries no export control.
        function test_cardExport_data() {
            return [ { tag: "with exporter", available: true }, { tag: "without exporter", available: false } ]
        }

        function test_cardExport(data) {
            transcoder.setAvailable(data.available)
            const card = child("browser").episodeCard.createObject(host, { rec: { name: "Film", path: "/x" } })
            const control = findChild(card, "exportControl")
            verify(control)
            compare(control.visible, data.available)
            compare(control.labeled, true)
            compare(control.rec.path, "/x")
            card.destroy()
        }

        // The card names the remembered device that made the recording and follows its renaming.
        function test_cardOrigin() {
            const id = sourceManager.addBox("127.0.14.99", "Attic", "a1b2c3d40e01", 2)
            const browser = child("browser")
            const known = browser.episodeCard.createObject(host, { rec: { name: "Known", deviceId: "a1b2c3d40e01" } })
            const stranger = browser.episodeCard.createObject(host, { rec: { name: "Stranger", deviceId: "ffffffff0e02" } })
            const empty = browser.episodeCard.createObject(host)
            compare(known.origin, "Recorded on Attic")
            compare(stranger.origin, "")
            compare(empty.origin, "")
            sourceManager.renameBox(id, "Den")
            tryCompare(known, "origin", "Recorded on Den")
            for (const card of [known, stranger, empty])
                card.destroy()
            sourceManager.removeBox(id)
        }

        function test_deleteAll() {
            const lib = useLibrary([
                { basename: "E1", program: '{"name":"Serial","series_id":9,"season_num":1}' },
                { basename: "E2", program: '{"name":"Serial","series_id":9,"season_num":2}' },
                film,
            ])
            localSeries.seriesView.key = "s:9"
            localSeries.seriesView.season = 2
            child("browser").deleteAllRequested()
            compare(libraryModel.count, 1)
            verify(testEnv.exists(lib.paths[2]))
        }

        function test_modeToggle() {
            useLibrary([news])
            const toggle = child("modeToggle")
            compare(toggle.tooltip, "Show as list")
            mouseClick(toggle)
            compare(settings.browseMode, "list")
            compare(toggle.tooltip, "Show as grid")
            mouseClick(toggle)
            compare(settings.browseMode, "grid")
        }

        // Both "Choose Folder…" buttons (the first-run one and the header's) ask the window's
        // folder picker, starting at the folder set; a cancel keeps it, a pick replaces it.
        function test_chooseFolder_data() {
            return [
                { tag: "first run", library: false, button: "chooseButton" },
                { tag: "header", library: true, button: "headerChooseButton" },
            ]
        }

        function test_chooseFolder(data) {
            const start = data.library ? useLibrary([news]).url : settings.libraryRoot
            const other = testEnv.newFolder()
            testEnv.writeRecording(other, "X", '{"name":"X"}', channel1, false)
            testEnv.writeRecording(other, "Y", '{"name":"Y"}', channel1, false)
            const button = child(data.button)
            tryVerify(function() { return button.visible })

            mouseClick(button)
            compare(filePicker.requests.length, 1)
            compare(filePicker.requests[0].kind, "folder")
            compare(filePicker.requests[0].title, "Choose recordings folder")
            compare(filePicker.requests[0].start, start)
            compare(settings.libraryRoot, start)

            filePicker.answer = other
            mouseClick(button)
            compare(filePicker.requests.length, 2)
            compare(settings.libraryRoot, other)
            tryCompare(libraryModel, "count", 2)
        }
    }
}
