import QtQuick
import QtTest

// A box's recordings against simulated devices on 127.0.14.1 to 127.0.14.5: the loading, empty,
// not-shared, offline and no-match screens, the search and the chips, streaming, deleting and
// downloading, and what each button raises.
Item {
    id: host
    width: 1000
    height: 700

    TestCase {
        id: testCase
        name: "RemoteLibraryView"
        when: windowShown

        readonly property string denIp: "127.0.14.1"
        readonly property string emptyIp: "127.0.14.2"
        readonly property string closedIp: "127.0.14.3"
        readonly property string atscIp: "127.0.14.4"
        readonly property string goneIp: "127.0.14.5"
        readonly property string notShared: "BoxSource: DVR_LIST error NOT_SHARED"

        property var view: null

        SignalSpy { id: loadSpy; target: remoteRecordingsModel; signalName: "loadFinished" }
        SignalSpy { id: deleteSpy; target: sourceManager; signalName: "deleteFinished" }
        SignalSpy { id: acceptedSpy; target: remoteDownload; signalName: "accepted" }
        SignalSpy { id: endedSpy; target: remoteDownload; signalName: "jobEnded" }
        SignalSpy { id: noticeSpy; signalName: "notice" }
        SignalSpy { id: retrySpy; signalName: "retryRequested" }
        SignalSpy { id: removeSpy; signalName: "removeRequested" }
        SignalSpy { id: detailsSpy; signalName: "detailsRequested" }

        function initTestCase() {
            verify(testEnv.startSim([
                { address: denIp, device_id: "a1b2c3d40e01", name: "Den", tuners: 2, recordings: [
                    { basename: "News-1", name: "News", title: "Evening", program: '{"series_id":7,"start_time":1700000000}', channel: "1000000000005002" },
                    { basename: "Film-1", name: "Film", title: "", program: '{"start_time":1700100000,"duration":3600}', channel: "1000000000005002" },
                ] },
                { address: emptyIp, device_id: "a1b2c3d40e02", name: "Empty", recordings: [] },
                { address: closedIp, device_id: "a1b2c3d40e03", name: "Closed", faults: { not_shared: true }, recordings: [] },
                { address: atscIp, device_id: "a1b2c3d40e04", name: "Three", recordings: [
                    { basename: "Three-1", name: "Three", title: "", channel: "3000000000005002" },
                ] },
            ]))
        }

        function init() {
            filePicker.clear()
            verify(testEnv.resetSim())
            testEnv.forgetBoxes()
            remoteRecordingsFilter.chip = 0
            remoteRecordingsFilter.filterText = ""
            boxSeries.seriesView.key = ""
            settings.showAtsc3 = false
            settings.libraryRoot = ""
            acceptedSpy.clear()
            endedSpy.clear()
            remotePlayback.reset()
            bridge.set("currentMedia", "")
            callLog.clear()
            testEnv.takeWarnings()
            const c = Qt.createComponent("qrc:/qml/Ombrel/RemoteLibraryView.qml")
            compare(c.status, Component.Ready, c.errorString())
            view = createTemporaryObject(c, host, { width: 1000, height: 700 })
            verify(view)
            for (const spy of [noticeSpy, retrySpy, removeSpy, detailsSpy]) {
                spy.clear()
                spy.target = view
            }
        }

        function cleanup() {
            view = null
            compare(testEnv.takeWarnings(), [])
        }

        function child(name, parent) {
            const item = findChild(parent || view, name)
            verify(item, "no item " + name)
            return item
        }

        // Remembers the box at ip and lists it; the view shows it as the shell would.
        function openBox(ip, name) {
            const deviceId = "a1b2c3d40e0" + ip.substring(ip.length - 1)
            const id = sourceManager.addBox(ip, name || "", deviceId, -1)
            view.boxName = name || ip
            loadSpy.clear()
            remoteRecordingsModel.load(ip)
            loadSpy.wait(8000)
            return id
        }

        function bodies() {
            return ["loadingPanel", "emptyPanel", "offlinePanel", "browser"].filter(n => child(n).visible)
        }

        // Which screen a box gets, and what it says.
        function test_screens_data() {
            return [
                { tag: "rows", ip: denIp, body: "browser", band: true },
                { tag: "no recordings", ip: emptyIp, body: "emptyPanel", band: false, retry: true,
                  title: "No recordings", message: "This device has no recordings to show." },
                { tag: "not shared", ip: closedIp, body: "emptyPanel", band: false, retry: true, log: notShared,
                  title: "Couldn't load recordings", message: "Requested drive is not shared" },
                { tag: "only ATSC 3.0", ip: atscIp, body: "emptyPanel", band: true, retry: false,
                  title: "No recordings match the current filters",
                  message: "Every recording on this device is ATSC 3.0. Turn on Settings ▸ Show ATSC 3.0 recordings to see them." },
                { tag: "offline", ip: goneIp, body: "offlinePanel", band: false },
            ]
        }

        function test_screens(data) {
            openBox(data.ip)
            if (data.log)
                compare(testEnv.takeWarnings(), [data.log])
            tryCompare(view, "showOffline", data.body === "offlinePanel", 3000)
            compare(bodies(), [data.body])
            compare(child("searchBand").visible, data.band)
            compare(child("modeToggle").visible, data.band)
            if (data.title !== undefined) {
                compare(child("emptyTitle").text, data.title)
                compare(child("emptyMessage").text, data.message)
                compare(child("emptyRetryButton").visible, data.retry)
                verify(!child("emptyClearButton").visible)
            }
            testEnv.takeWarnings()
        }

        // A box without rows shows the large indicator while it lists; the header's runs too and
        // Refresh waits.
        function test_loading() {
            sourceManager.addBox(denIp, "", "", -1)
            loadSpy.clear()
            remoteRecordingsModel.load(denIp)
            compare(bodies(), ["loadingPanel"])
            verify(child("headerBusy").visible)
            verify(!child("refreshButton").enabled)
            loadSpy.wait(8000)
            compare(bodies(), ["browser"])
            verify(child("refreshButton").enabled)
            // A Refresh keeps the rows on screen.
            const before = testEnv.listRequests(denIp)
            mouseClick(child("refreshButton"))
            compare(bodies(), ["browser"])
            loadSpy.wait(8000)
            compare(testEnv.listRequests(denIp), before + 1)
        }

        function test_retryInEmptyState() {
            openBox(emptyIp)
            const before = testEnv.listRequests(emptyIp)
            loadSpy.clear()
            mouseClick(child("emptyRetryButton"))
            loadSpy.wait(8000)
            compare(testEnv.listRequests(emptyIp), before + 1)
        }

        function test_offlineScreen_data() {
            const reach = "Make sure the box is on and connected to the same network as this computer."
            return [
                { tag: "named by address", name: "", title: "Can't reach 127.0.14.5.", message: reach,
                  retry: true },
                { tag: "named", name: "Attic", title: "Can't reach Attic (127.0.14.5).", message: reach,
                  retry: true },
                // A stored address the address rule refuses is never contacted: no Retry, and
                // what to do instead.
                { tag: "stored address refused", name: "Attic", stored: "127.0.14.01",
                  title: "Attic's address needs fixing",
                  message: "Its stored address “127.0.14.01” is not a valid IPv4 address, so Ombrel doesn't contact it. Remove this box, then add the device again on the Add Orvane tab: pick it in the list or type its address.",
                  retry: false },
            ]
        }

        function test_offlineScreen(data) {
            if (data.stored) {
                testEnv.loadStoredBox("ip-stored", data.stored, data.name)
                const log = testEnv.takeWarnings()
                compare(log.length, 1)
                verify(log[0].startsWith("SourceManager: remembered box ip-stored has no usable address"), log[0])
                view.boxName = data.name
                remoteRecordingsModel.load(data.stored)
            } else {
                openBox(goneIp, data.name)
            }
            tryCompare(view, "showOffline", true, 3000)
            compare(child("offlineTitle").text, data.title)
            compare(child("offlineMessage").text, data.message)
            compare(child("offlineRetryButton").visible, data.retry)
            compare(child("refreshButton").enabled, data.retry)
            if (data.retry) {
                mouseClick(child("offlineRetryButton"))
                compare(retrySpy.count, 1)
            }
            mouseClick(child("offlineRemoveButton"))
            compare(removeSpy.count, 1)
            testEnv.takeWarnings()
        }

        // Only the core's own lines about the failed listings may have been logged.
        function takeBoxLog() {
            for (const line of testEnv.takeWarnings())
                verify(line.startsWith("BoxSource:"), line)
        }

        // A listing that fails while the box keeps answering its pings: Offline until the next
        // ping, which lists the box again; when that fails too, the failure's text with Retry.
        function test_listingFailsWhilePinging() {
            verify(testEnv.setFaults(emptyIp, { fail: { DVR_LIST: "BUSY" } }))
            openBox(emptyIp)
            verify(view.errorText.length > 0)
            const error = view.errorText
            tryVerify(() => !view.showOffline && bodies().join() === "emptyPanel", 8000)
            compare(child("emptyTitle").text, "Couldn't load recordings")
            compare(child("emptyMessage").text, error)
            verify(child("emptyRetryButton").visible)
            verify(testEnv.setFaults(emptyIp, { fail: null }))
            loadSpy.clear()
            mouseClick(child("emptyRetryButton"))
            loadSpy.wait(8000)
            compare(view.errorText, "")
            compare(child("emptyTitle").text, "No recordings")
            takeBoxLog()
        }

        // An Offline box with cached rows: the Offline screen replaces them while the search band
        // stays; a new listing shows the rows again while it runs.
        function test_offlineWithRows() {
            openBox(denIp)
            verify(testEnv.setFaults(denIp, { offline: true }))
            tryCompare(view, "showOffline", true, 4000)
            compare(bodies(), ["offlinePanel"])
            verify(child("searchBand").visible)
            verify(testEnv.setFaults(denIp, { offline: null }))
            loadSpy.clear()
            remoteRecordingsModel.load(denIp)
            compare(bodies(), ["browser"])
            loadSpy.wait(8000)
            tryCompare(view, "showOffline", false, 3000)
            compare(bodies(), ["browser"])
            takeBoxLog()
        }

        // A Refresh that fails while the old rows stay: the reason in words above them, with
        // Retry; a listing that succeeds takes it away.
        function test_listingFailsWithRows() {
            openBox(denIp, "Den")
            verify(!child("listErrorBanner").visible)
            verify(testEnv.setFaults(denIp, { truncate: "DVR_LIST" }))
            loadSpy.clear()
            mouseClick(child("refreshButton"))
            loadSpy.wait(8000)
            tryVerify(() => child("listErrorBanner").visible, 8000)
            compare(bodies(), ["browser"])
            compare(child("listErrorText").text,
                    "The connection to Den was cut off in the middle of a reply. Try again in a moment.")
            verify(testEnv.setFaults(denIp, { truncate: null }))
            tryVerify(() => child("listRetryButton").visible && !view.loading, 8000)
            loadSpy.clear()
            mouseClick(child("listRetryButton"))
            loadSpy.wait(8000)
            verify(loadSpy.signalArguments[0][0])
            verify(!child("listErrorBanner").visible)
            compare(bodies(), ["browser"])
            takeBoxLog()
        }

        // Another device put in at the box's address answers every ping: the old rows give way
        // to a screen that says so, not to the one for a box that cannot be reached.
        function test_anotherDeviceAtTheAddress() {
            openBox(denIp, "Den")
            verify(testEnv.setFaults(denIp, { other_device_id: "0123456789ab" }))
            tryCompare(view, "showOffline", true, 4000)
            compare(bodies(), ["offlinePanel"])
            compare(child("offlineTitle").text, "Another Orvane is at 127.0.14.1 now.")
            verify(child("offlineMessage").text.indexOf("another box answers") >= 0)
            takeBoxLog()
        }

        // What the shell saves and restores per box goes through to the series models.
        function test_seriesState() {
            openBox(denIp)
            view.expanded = ({ "s:7": true })
            compare(child("browser").expanded, { "s:7": true })
            view.showSeries("s:7", -2)
            compare(view.seriesKey, "s:7")
            compare(view.season, -2)
            compare(boxSeries.seriesView.key, "s:7")
            verify(!child("searchBand").visible)
            verify(!child("modeToggle").visible)
            // The series page stays while the search hides everything in the browse view.
            remoteRecordingsFilter.filterText = "zzz"
            compare(bodies(), ["browser"])
            remoteRecordingsFilter.filterText = ""
            // Find closes the page and focuses the field.
            view.focusSearch()
            compare(view.seriesKey, "")
            verify(child("searchBand").field.activeFocus)
            view.showSeries("", -2)
        }

        function test_subtitle() {
            openBox(denIp)
            compare(child("subtitle").text, denIp)
            view.tunerType = "Two Tuners"
            compare(child("subtitle").text, denIp + " · Two Tuners")
        }

        // The no-match screen for searches and chips, and its Clear.
        function test_noMatch_data() {
            return [
                { tag: "search", search: "zzz", chip: 0, title: "No recordings match \"zzz\"",
                  message: "Try a shorter query, or part of the show's name.", clear: "Clear search" },
                { tag: "nothing new", chip: 1, title: "No recordings match.",
                  message: "Nothing new since your last visit.", clear: "Clear" },
                { tag: "all on this computer", chip: 2, local: true, title: "No recordings match.",
                  message: "Everything on this box is on this computer.", clear: "Clear" },
                { tag: "chip and search", search: "zzz", chip: 1, title: "No recordings match.",
                  message: "Try a shorter query, or part of the show's name.", clear: "Clear" },
            ]
        }

        function test_noMatch(data) {
            if (data.local) {
                const lib = testEnv.newFolder()
                testEnv.writeRecording(lib, "News-1", '{"name":"News"}', "", false)
                testEnv.writeRecording(lib, "Film-1", '{"name":"Film"}', "", false)
                settings.libraryRoot = lib
                libraryModel.refresh()
            }
            openBox(denIp)
            if (data.search) {
                child("searchBand").field.forceActiveFocus()
                for (const k of data.search)
                    keyClick(k)
                compare(remoteRecordingsFilter.filterText, data.search)
            }
            const chips = ["chipAll", "chipNew", "chipNotOnComputer"]
            mouseClick(child(chips[data.chip]))
            compare(remoteRecordingsFilter.chip, data.chip)
            tryCompare(view, "visibleCount", 0)
            compare(bodies(), ["emptyPanel"])
            verify(child("searchBand").visible)
            compare(child("emptyTitle").text, data.title)
            compare(child("emptyMessage").text, data.message)
            verify(!child("emptyRetryButton").visible)
            compare(child("emptyClearButton").text, data.clear)
            mouseClick(child("emptyClearButton"))
            compare(remoteRecordingsFilter.filterText, "")
            compare(remoteRecordingsFilter.chip, 0)
            compare(child("searchBand").text, "")
            tryCompare(view, "visibleCount", 2)
            compare(bodies(), ["browser"])
        }

        // Playing marks the recording seen before the stream is asked for, and closes the banner.
        function test_play() {
            openBox(denIp)
            verify(testEnv.addDriveRecording(denIp, { basename: "News-2", name: "News", title: "Late",
                                                      program: '{"series_id":7,"start_time":1700200000}' }))
            loadSpy.clear()
            remoteRecordingsModel.load(denIp)
            loadSpy.wait(8000)
            verify(testEnv.removeDriveRecording(denIp, "News-2"))
            mouseClick(child("chipNew"))
            compare(view.visibleCount, 1)
            let rec = null
            for (let i = 0; i < remoteRecordingsModel.count; ++i) {
                if (remoteRecordingsModel.recordingAt(i).driveBasename === "News-2")
                    rec = remoteRecordingsModel.recordingAt(i)
            }
            verify(rec)
            view.playError = "DVR_START returned no playback URL"
            view.play(rec)
            compare(view.playError, "")
            compare(callLog.calls, ["remotePlayback.play(%1, %2, %3, %4, %5, News, Late)"
                                    .arg(denIp).arg(rec.playId).arg(remoteRecordingsModel.instance)
                                    .arg(rec.position).arg(rec.duration)])
            // It is no longer new: under "New since last visit" it leaves the list at once.
            compare(view.visibleCount, 0)
        }

        // A recording the box listed without a usable id is not asked for by id 0.
        function test_playWithoutId() {
            openBox(denIp)
            callLog.clear()
            view.play({ playId: 0, name: "News", title: "Late", position: 0, duration: 60 })
            compare(view.playError,
                    "The box listed this recording without an id, so it can't be played from here.")
            compare(callLog.calls, [])
        }

        function test_playErrorBanner() {
            openBox(denIp)
            const banner = child("playErrorBanner")
            compare(banner.height, 0)
            view.playError = "Device is busy"
            verify(banner.visible)
            compare(banner.height, 40)
            // The banner clears itself after 6 s.
            const timer = child("playErrorTimer")
            compare(timer.interval, 6000)
            verify(timer.running)
            compare(view.playError, "Device is busy")
            timer.triggered()
            compare(view.playError, "")
            verify(!banner.visible)
            verify(!timer.running)
        }

        // A delete is refused whole while one of its recordings downloads or waits to; the
        // stream of a recording being deleted stops first, a stream from another box does not.
        function test_remove_data() {
            return [
                { tag: "downloading", active: "Film-1", refused: true },
                { tag: "one of two queued", queue: ["News-1"], refused: true },
                { tag: "streaming it", streamHost: denIp, streamFilm: true, stop: true },
                { tag: "streaming another", streamHost: denIp, stop: false },
                { tag: "other box streams", streamHost: emptyIp, streamFilm: true, stop: false },
            ]
        }

        function test_remove(data) {
            openBox(denIp)
            const film = remoteRecordingsModel.recordingAt(0).driveBasename === "Film-1"
                       ? remoteRecordingsModel.recordingAt(0) : remoteRecordingsModel.recordingAt(1)
            const news = remoteRecordingsModel.recordingAt(0).driveBasename === "News-1"
                       ? remoteRecordingsModel.recordingAt(0) : remoteRecordingsModel.recordingAt(1)
            if (data.active || data.queue) {
                // A held transfer keeps the first download running; the next one waits.
                settings.libraryRoot = testEnv.newFolder()
                verify(testEnv.setFaults(denIp, { hold_download: true }))
                remoteDownload.download(denIp, data.active || "Film-1", 0, "First")
                tryCompare(remoteDownload, "active", true)
                if (data.queue) {
                    remoteDownload.download(denIp, data.queue[0], 0, "Second")
                    compare(remoteDownload.queue, data.queue)
                }
            }
            if (data.streamHost) {
                remotePlayback.setSession(data.streamHost, data.streamFilm ? film.playId : 99999)
                bridge.set("currentMedia", "file:///tmp/Ombrel_master_1.m3u8")
            }
            const ids = data.queue ? [film.playId, news.playId] : [film.playId]
            const names = data.queue ? [film.driveBasename, news.driveBasename] : [film.driveBasename]
            deleteSpy.clear()
            callLog.clear()
            view.remove(ids, names)
            if (data.refused) {
                compare(noticeSpy.count, 1)
                compare(noticeSpy.signalArguments[0][0], "That recording is downloading or queued. Cancel the download first.")
                compare(noticeSpy.signalArguments[0][1], true)
                // A delete would have started as it was asked for.
                verify(!testEnv.boxBusy(denIp))
                compare(deleteSpy.count, 0)
                compare(remoteRecordingsModel.count, 2)
                stopDownloads()
                return
            }
            deleteSpy.wait(8000)
            compare(noticeSpy.count, 0)
            compare(callLog.calls[0] === "bridge.stop()", data.stop)
            verify(callLog.calls[callLog.calls.length - 1].startsWith("deleted Deleted"))
            tryCompare(remoteRecordingsModel, "count", 1)
            // Put it back for the next case.
            deleteSpy.clear()
            sourceManager.undoDelete()
            tryCompare(remoteRecordingsModel, "count", 2, 8000)
        }

        // Ends every download: the waiting ones, then the held one.
        function stopDownloads() {
            for (const key of remoteDownload.queue)
                remoteDownload.cancelQueued(key)
            remoteDownload.cancel()
            verify(testEnv.setFaults(denIp, { hold_download: null }))
            testEnv.releaseDownloads()
            tryCompare(remoteDownload, "active", false, 8000)
        }

        function compareAccepted(basename, name) {
            compare(acceptedSpy.count, 1)
            compare(acceptedSpy.signalArguments[0][0], denIp)
            compare(acceptedSpy.signalArguments[0][1], basename)
            compare(acceptedSpy.signalArguments[0][2], name)
            tryCompare(remoteDownload, "active", false, 8000)
            testEnv.takeWarnings()
        }

        // The search field keeps a usable width beside the chips: at the widths the view has
        // with the Activity drawer open (960 and 1280 windows) the chips move under the field
        // when they must, and nothing leaves the band.
        function test_searchFieldWidth_data() {
            return [
                { tag: "960 with the drawer", width: 492, wraps: true },
                { tag: "1280 with the drawer", width: 812, wraps: false },
                { tag: "960", width: 872, wraps: false },
            ]
        }

        // The first letter typed changes nothing in the band's layout at any width: the clear
        // button's room is there before it shows.
        function test_searchBandStaysPutOnFirstLetter() {
            openBox(denIp)
            const band = child("searchBand")
            for (let w = 440; w <= 900; w += 4) {
                view.width = w
                band.text = ""
                waitForItemPolished(band.field.parent)
                const before = { oneLine: band.oneLine, height: band.height, field: band.field.width }
                band.text = "s"
                waitForItemPolished(band.field.parent)
                const after = { oneLine: band.oneLine, height: band.height, field: band.field.width }
                compare(JSON.stringify(after), JSON.stringify(before), "at width " + w)
            }
            band.text = ""
        }

        function test_searchFieldWidth(data) {
            openBox(denIp)
            view.width = data.width
            const band = child("searchBand")
            verify(band.visible)
            waitForItemPolished(band)
            for (const typed of ["", "storm"]) {
                band.text = typed
                compare(!band.oneLine, data.wraps)
                // The line the field is on lays out again on its next polish.
                tryVerify(() => band.field.width >= 200, 1000, typed + ": the field is " + band.field.width + " wide")
                const chipsFit = function() {
                    const f = band.field.mapToItem(band, 0, 0, band.field.width, band.field.height)
                    for (const name of ["chipAll", "chipNew", "chipNotOnComputer"]) {
                        const chip = child(name)
                        const r = chip.mapToItem(band, 0, 0, chip.width, chip.height)
                        if (!(r.x >= 0 && r.x + r.width <= band.width && r.y >= 0 && r.y + r.height <= band.height))
                            return name + " at " + JSON.stringify(r) + " outside " + band.width + "x" + band.height
                        if (!(r.x >= f.x + f.width || r.y >= f.y + f.height))
                            return name + " over the field"
                    }
                    return ""
                }
                tryVerify(() => chipsFit() === "", 1000, chipsFit())
                // What follows the band starts below it.
                compare(child("browser").y, band.y + band.height)
            }
            band.text = ""
        }

        // With a recordings folder the download goes straight to the service; without one the
        // picker opens on the default folder first.
        function test_download_data() {
            return [
                { tag: "folder set", folder: true },
                { tag: "picker cancelled", folder: false, accept: false },
                { tag: "other folder picked", folder: false, accept: true },
            ]
        }

        function test_download(data) {
            openBox(denIp)
            const lib = testEnv.newFolder()
            if (data.folder)
                settings.libraryRoot = lib
            else if (data.accept)
                filePicker.answer = lib
            view.requestDownload(denIp, "Film-1", 1234, "Film")
            if (data.folder) {
                compareAccepted("Film-1", "Film")
                compare(filePicker.requests.length, 0)
                return
            }
            // The picker is asked once, after the request's handler returned, opening on the
            // default folder made for it, which is gone again afterwards unless it was picked.
            compare(filePicker.requests.length, 0, "not from inside the handler")
            tryVerify(function() { return filePicker.requests.length === 1 })
            const request = filePicker.requests[0]
            compare(request.kind, "folder")
            compare(request.title, "Choose where to keep downloaded recordings")
            const prepared = request.start.toString().substring(7)
            verify(prepared.endsWith("/Orvane Recordings"))
            if (!data.accept) {
                // The picker answers at once: what comes of its answer has come (as the other
                // row shows, a download is accepted by now).
                compare(acceptedSpy.count, 0)
                compare(settings.libraryRoot.toString(), "")
            } else {
                compare(settings.libraryRoot, lib)
                compareAccepted("Film-1", "Film")
            }
            verify(!testEnv.exists(prepared))
        }

        // A card asks for a download before there is a recordings folder; while the picker is
        // open a listing deletes the card. The download still goes out with the card's values and
        // the keyboard is back on the page.
        function test_pickerOpensAfterCardHandler() {
            openBox(denIp)
            const lib = testEnv.newFolder()
            filePicker.answer = lib
            const rec = remoteRecordingsModel.recordingAt(0)
            let card = child("browser").episodeCard.createObject(host, { rec: rec })
            verify(card)
            let cardGoneDuringPicker = false
            const whileOpen = function() {
                card.destroy()
                card = null
                remoteRecordingsModel.load(denIp)
                cardGoneDuringPicker = true
            }
            filePicker.folderPickerOpen.connect(whileOpen)
            const findDownload = function(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (typeof c.downloadRequested === "function" && c.labeled !== undefined)
                        return c
                    const inner = findDownload(c)
                    if (inner)
                        return inner
                }
                return null
            }
            const download = findDownload(card)
            verify(download)
            download.downloadRequested(denIp, rec.driveBasename, rec.numBytes, "Job")
            compare(filePicker.requests.length, 0, "the picker waits until the handler returned")
            tryVerify(function() { return filePicker.requests.length === 1 })
            filePicker.folderPickerOpen.disconnect(whileOpen)
            verify(cardGoneDuringPicker)
            compareAccepted(rec.driveBasename, "Job")
            compare(settings.libraryRoot, lib)
            verify(view.activeFocus, "the page has the keyboard again")
        }

        // Rows and cards hand their requests to the view.
        function test_delegates_data() {
            return [ { tag: "row", comp: "episodeRow" }, { tag: "card", comp: "episodeCard" } ]
        }

        function test_delegates(data) {
            openBox(denIp)
            settings.libraryRoot = testEnv.newFolder()
            const rec = remoteRecordingsModel.recordingAt(0)
            const item = child("browser")[data.comp].createObject(host, { rec: rec })
            verify(item)
            item.playRequested()
            compare(callLog.calls.length, 1)
            verify(callLog.calls[0].startsWith("remotePlayback.play(" + denIp + ", " + rec.playId + ", "))
            item.detailsRequested({ name: rec.name })
            compare(detailsSpy.count, 1)
            if (data.comp === "episodeRow") {
                item.downloadRequested(denIp, rec.driveBasename, rec.numBytes, "Job")
                compareAccepted(rec.driveBasename, "Job")
            } else {
                compare(item.boxRecording, true)
                compare(item.isNew, false)
                child("browser").newAtOpen = ({ [rec.playId]: true })
                compare(item.isNew, true)
                child("browser").newAtOpen = ({})
            }
            deleteSpy.clear()
            item.deleteRequested()
            deleteSpy.wait(8000)
            tryCompare(remoteRecordingsModel, "count", 1)
            item.destroy()
            sourceManager.undoDelete()
            tryCompare(remoteRecordingsModel, "count", 2, 8000)
        }

        // Another box clears the search, the chip and the last listing's error.
        function test_hostChange() {
            openBox(closedIp)
            compare(view.errorText, "Requested drive is not shared")
            testEnv.takeWarnings()
            openBox(denIp)
            child("searchBand").text = "news"
            mouseClick(child("chipNotOnComputer"))
            view.errorText = "stale"
            openBox(emptyIp)
            compare(view.errorText, "")
            compare(child("searchBand").text, "")
            compare(remoteRecordingsFilter.filterText, "")
            compare(remoteRecordingsFilter.chip, 0)
        }

        // A pending scroll position holds until the user searches, picks a chip or scrolls.
        function test_pendingScroll_data() {
            return [
                { tag: "search", act: () => { child("searchBand").text = "n" } },
                { tag: "chip", act: () => { remoteRecordingsFilter.chip = 1 } },
                { tag: "user scroll", act: () => { child("browser").userScrolled() } },
            ]
        }

        function test_pendingScroll(data) {
            openBox(denIp)
            view.restoreContentY(120)
            compare(view.pendingContentY, 120)
            loadSpy.clear()
            remoteRecordingsModel.load(denIp)
            loadSpy.wait(8000)
            compare(view.pendingContentY, 120)
            data.act()
            compare(view.pendingContentY, -1)
        }

        function test_clearAndFocusSearch() {
            openBox(emptyIp)
            view.focusSearch()
            verify(!child("searchBand").field.activeFocus)
            openBox(denIp)
            child("searchBand").text = "ne"
            remoteRecordingsFilter.chip = 2
            view.focusSearch()
            verify(child("searchBand").field.activeFocus)
            compare(child("searchBand").field.selectedText, "ne")
            view.clearSearch()
            compare(remoteRecordingsFilter.filterText, "")
            compare(remoteRecordingsFilter.chip, 0)
        }
    }
}
