import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The activity drawer over the real activity model, fed by the two job queues as start-up
// wires them: the rows, their status lines and colours, progress and places in line, Cancel,
// Play and Show in folder, and Clear finished.
Item {
    id: root
    width: 900
    height: 700

    ActivityDrawer {
        id: drawer
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 380
    }

    SignalSpy { id: playSpy; target: drawer; signalName: "playRequested" }
    SignalSpy { id: closeSpy; target: drawer; signalName: "closeRequested" }

    TestCase {
        name: "Activity"
        when: windowShown

        function init() {
            fixture.takeWarnings()
            playSpy.clear()
            closeSpy.clear()
            mainWindow.clear()
            activity.forgetCancels()
        }

        function cleanup() {
            remoteDownload.reset()
            transcoder.reset()
            activity.clearFinished()
            compare(activity.rowCount(), 0)
            compare(fixture.takeWarnings(), [])
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        // The drawer's rows, top to bottom.
        function rows() {
            var list = part(drawer, "jobList")
            var result = []
            for (var i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                result.push(list.itemAtIndex(i))
            }
            return result
        }

        function rowAt(i) {
            var list = part(drawer, "jobList")
            list.positionViewAtIndex(i, ListView.Contain)
            var row = list.itemAtIndex(i)
            verify(row, "row " + i)
            return row
        }

        function status(row) { return part(row, "statusLabel").text }

        function test_empty() {
            tryVerify(function() { return part(drawer, "emptyNote").visible })
            compare(part(drawer, "emptyNote").text, "No downloads or exports yet.")
            compare(part(drawer, "jobList").count, 0)
            verify(!part(drawer, "clearButton").enabled)
            compare(part(drawer, "closeButton").tooltip, "Close")
            mouseClick(part(drawer, "closeButton"))
            compare(closeSpy.count, 1)
        }

        function test_downloads() {
            remoteDownload.accept("run-1", "Nova · Ice Worlds", "Den")
            remoteDownload.accept("wait-1", "First", "Den")
            remoteDownload.accept("wait-2", "Second", "Living Room")
            tryVerify(function() { return !part(drawer, "emptyNote").visible })
            verify(!part(drawer, "clearButton").enabled)

            // Newest first.
            var second = rowAt(0), first = rowAt(1), running = rowAt(2)
            compare(part(running, "titleLabel").text, "Nova · Ice Worlds")
            compare(part(running, "kindIcon").text, Glyphs.download)
            compare(part(running, "routeLabel").text, "From Den to This Computer")
            compare(part(second, "routeLabel").text, "From Living Room to This Computer")
            compare(part(running, "routeLabel").elide, Text.ElideMiddle)
            compare(part(running, "titleLabel").elide, Text.ElideRight)

            // A running download at 0: an empty bar, never a moving one.
            verify(part(running, "bar").visible)
            verify(!part(running, "bar").indeterminate)
            compare(part(running, "bar").value, 0)
            compare(status(running), "Downloading 0%")
            remoteDownload.setProgress(505)
            compare(status(running), "Downloading 50%")
            compare(part(running, "bar").value, 0.505)
            compare(part(running, "cancelButton").tooltip, "Cancel download")

            compare(status(first), "Waiting · #1")
            compare(status(second), "Waiting · #2")
            verify(!part(first, "bar").visible)
            compare(part(first, "cancelButton").tooltip, "Remove from queue")
            verify(!part(first, "actionRow").visible)
            for (var r of [running, first, second])
                verify(Qt.colorEqual(part(r, "statusLabel").color, Theme.muted))

            // Cancelling the first in line renumbers the second at once.
            mouseClick(part(first, "cancelButton"))
            compare(activity.cancelled, [first.model.jobId])
            remoteDownload.cancelQueued("wait-1")
            compare(status(second), "Waiting · #1")
            compare(status(first), "Cancelled")
            verify(!part(first, "cancelButton").visible)
            verify(part(drawer, "clearButton").enabled)

            mouseClick(part(running, "cancelButton"))
            compare(activity.cancelled, [first.model.jobId, running.model.jobId])
        }

        function test_exports() {
            transcoder.accept("/rec/nova", "Nova", "/home/u/Orvane Exports")
            transcoder.accept("/rec/deep", "Deep", "/home/u/Orvane Exports")
            var waiting = rowAt(0), running = rowAt(1)
            compare(part(running, "routeLabel").text, "To /home/u/Orvane Exports")
            compare(part(running, "kindIcon").text, Glyphs.movie)
            compare(part(running, "cancelButton").tooltip, "Cancel export")
            compare(part(waiting, "cancelButton").tooltip, "Remove from queue")
            compare(status(waiting), "Waiting · #1")

            // Not yet measured: a moving bar and "Exporting…".
            verify(part(running, "bar").visible)
            verify(part(running, "bar").indeterminate)
            compare(status(running), "Exporting…")
            transcoder.setProgress(505)
            verify(!part(running, "bar").indeterminate)
            compare(part(running, "bar").value, 0.505)
            compare(status(running), "Exporting 50%")
            transcoder.setProgress(1000)
            compare(status(running), "Exporting 100%")

            transcoder.finish(0, "/home/u/Orvane Exports/Nova.mp4")
            compare(status(running), "Done")
            verify(Qt.colorEqual(part(running, "statusLabel").color, Theme.success))
            verify(!part(running, "bar").visible)
            var show = part(running, "showButton")
            verify(part(running, "actionRow").visible)
            verify(show.visible)
            verify(!part(running, "playButton").visible)
            compare(show.text, "Show in folder")
            mouseClick(show)
            compare(mainWindow.shown, ["/home/u/Orvane Exports/Nova.mp4"])
            compare(status(waiting), "Exporting…")
        }

        function test_outcomes_data() {
            return [
                { tag: "failed download", kind: "download", outcome: 1, detail: "Lost the connection to Den.", text: "Failed: Lost the connection to Den.", colour: Theme.recording, retry: true },
                { tag: "failed export", kind: "export", outcome: 1, detail: "ffmpeg exited with code 1.", text: "Failed: ffmpeg exited with code 1.", colour: Theme.recording, retry: false },
                { tag: "cancelled download", kind: "download", outcome: 2, detail: "", text: "Cancelled", colour: Theme.muted, retry: false },
                { tag: "cancelled export", kind: "export", outcome: 2, detail: "", text: "Cancelled", colour: Theme.muted, retry: false },
            ]
        }

        // Failed and cancelled rows: the status in its colour, no bar; Retry on a failed
        // download only.
        function test_outcomes(data) {
            var jobs = data.kind === "export" ? transcoder : remoteDownload
            jobs.accept("key-1", "Nova", "Den")
            jobs.finish(data.outcome, data.detail)
            var row = rowAt(0)
            compare(status(row), data.text)
            verify(Qt.colorEqual(part(row, "statusLabel").color, data.colour))
            verify(!part(row, "actionRow").visible)
            verify(!part(row, "cancelButton").visible)
            verify(!part(row, "bar").visible)
            compare(part(row, "retryButton").visible, data.retry)
        }

        // Play on a finished download: enabled only once the library lists the folder and the
        // recording can be played; the reason otherwise.
        function test_play_finished_download() {
            var paths = fixture.setLibrary([{ folder: "other", name: "Other" }])
            var root = paths[0].substring(0, paths[0].lastIndexOf("/"))
            remoteDownload.accept("nova-1", "Nova", "Den")
            remoteDownload.finish(0, root + "/nova-1")
            var row = rowAt(0)
            var play = part(row, "playButton")
            verify(play.visible)
            verify(!part(row, "showButton").visible)
            verify(!play.enabled)
            var reason = part(row, "playReason")
            verify(reason.visible)
            compare(reason.reason, "It's no longer in your recordings folder.")
            compare(part(reason, "toolTip").delay, 500)

            // The rescan finds the new folder: Play works with the library's map.
            fixture.setLibrary([{ folder: "other", name: "Other" }, { folder: "nova-1", name: "Nova" }])
            var root2 = fixture.libraryRoot()
            remoteDownload.accept("nova-2", "Nova", "Den")
            remoteDownload.finish(0, root2 + "/nova-1")
            row = rowAt(0)
            play = part(row, "playButton")
            verify(play.enabled)
            verify(!part(row, "playReason").visible)
            mouseClick(play)
            compare(playSpy.count, 1)
            compare(playSpy.signalArguments[0][0].path, root2 + "/nova-1")
            compare(playSpy.signalArguments[0][0].name, "Nova")
        }

        function test_play_appears_after_rescan() {
            fixture.setLibrary([])
            var root = fixture.libraryRoot()
            remoteDownload.accept("nova-1", "Nova", "Den")
            remoteDownload.finish(0, root + "/nova-1")
            var row = rowAt(0)
            verify(!part(row, "playButton").enabled)
            fixture.addRecording("nova-1", "Nova", 1)
            tryVerify(function() { return part(row, "playButton").enabled })
        }

        function test_play_atsc3_download() {
            fixture.setLibrary([{ folder: "deep-3", name: "Deep", atsc: 3 }])
            remoteDownload.accept("deep-3", "Deep", "Den")
            remoteDownload.finish(0, fixture.libraryRoot() + "/deep-3")
            var row = rowAt(0)
            verify(!part(row, "playButton").enabled)
            var reason = part(row, "playReason")
            compare(reason.reason, "Ombrel can't play ATSC 3.0 recordings. Export it to .mp4 to watch it in another player.")
            compare(part(reason, "toolTip").delay, 500)
            verify(reason.hoverEnabled)
            mouseClick(reason)
            compare(playSpy.count, 0)
        }

        // Clear finished leaves exactly the running and waiting rows, in their order.
        function test_clear_finished() {
            remoteDownload.accept("a", "A", "Den")
            remoteDownload.finish(1, "Broken.")
            transcoder.accept("/rec/b", "B", "/x")
            remoteDownload.accept("c", "C", "Den")
            remoteDownload.accept("d", "D", "Den")
            transcoder.accept("/rec/e", "E", "/x")
            transcoder.finish(0, "/x/B.mp4")
            // e runs now; c runs, d waits.
            verify(part(drawer, "clearButton").enabled)
            mouseClick(part(drawer, "clearButton"))
            var titles = rows().map(function(r) { return part(r, "titleLabel").text })
            compare(titles, ["E", "D", "C"])
            verify(!part(drawer, "clearButton").enabled)
        }

        // Two jobs with one title are two rows; each acts on its own job.
        function test_same_title() {
            transcoder.accept("/rec/one", "Nova", "/x")
            transcoder.finish(0, "/x/Nova.mp4")
            transcoder.accept("/rec/two", "Nova", "/x")
            transcoder.finish(0, "/x/Nova (2).mp4")
            mouseClick(part(rowAt(1), "showButton"))
            mouseClick(part(rowAt(0), "showButton"))
            compare(mainWindow.shown, ["/x/Nova.mp4", "/x/Nova (2).mp4"])

            remoteDownload.accept("n1", "Nova", "Den")
            remoteDownload.accept("n2", "Nova", "Den")
            mouseClick(part(rowAt(0), "cancelButton"))
            mouseClick(part(rowAt(1), "cancelButton"))
            var ids = [rowAt(0).model.jobId, rowAt(1).model.jobId]
            compare(activity.cancelled, ids)
        }
    }
}
