import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The play, delete, download and export controls: enabled state and the reason a disabled one
// gives, the texts of each state, the place in line and the progress, and what a click does.
Item {
    id: root
    width: 800
    height: 600

    readonly property string localAtscReason: "Ombrel can't play ATSC 3.0 recordings. Export it to .mp4 to watch it in another player."
    readonly property string boxAtscReason: "Ombrel can't play ATSC 3.0 recordings. Download it, then export it to .mp4 to watch it in another player."
    readonly property string stillRecording: "Still recording. You can download it when the recording ends."

    Component { id: playComponent; PlayControl {} }
    Component { id: deleteComponent; DeleteControl {} }
    Component { id: downloadComponent; DownloadControl {} }
    Component { id: exportComponent; ExportControl {} }

    // A row object whose roles change while a control shows it, as a model's row does.
    Component {
        id: liveRec
        QtObject {
            property string name: "Nova"
            property string title: "Ice Worlds"
            property int atscVersion: 1
            property int position: 0
            property int duration: 3600
            property bool watched: false
            property bool isRecording: false
            property bool onComputer: false
            property string driveBasename: "nova-1"
            property var numBytes: 0
            property string path: "/rec/nova-1"
        }
    }

    SignalSpy { id: activatedSpy; signalName: "activated" }
    SignalSpy { id: downloadSpy; signalName: "downloadRequested" }

    TestCase {
        id: tc
        name: "Controls"
        when: windowShown

        function init() {
            remoteDownload.reset()
            transcoder.reset()
            activity.clearFinished()
            activatedSpy.clear()
            downloadSpy.clear()
            fixture.takeWarnings()
        }

        function cleanup() {
            remoteDownload.reset()
            transcoder.reset()
            activity.clearFinished()
            compare(fixture.takeWarnings(), [])
        }

        function make(component, props) {
            var control = createTemporaryObject(component, root, props)
            verify(control)
            return control
        }

        function part(control, name) {
            var item = findChild(control, name)
            verify(item, name)
            return item
        }

        // The reason area of a disabled control: shown, with its text, the tooltip after a
        // hover, and nothing reaches the control when it is clicked.
        function verifyReasonShows(control, reason) {
            var area = part(control, "reasonArea")
            verify(area.visible)
            compare(area.reason, reason)
            var tip = part(area, "toolTip")
            compare(tip.delay, 500)
            mouseMove(area, area.width / 2, area.height / 2)
            tryVerify(function() { return tip.visible }, 2000)
            compare(tip.text, reason)
            // The reason may carry outside text (a name): it is shown as it stands.
            compare(tip.contentItem.textFormat, Text.PlainText)
            mouseMove(root, 790, 590)
            tryVerify(function() { return !tip.visible }, 2000)
        }

        // --- Play -----------------------------------------------------------------------

        function test_play_data() {
            return [
                { tag: "no recording, local", rec: undefined, box: false, playable: false, label: "Play", reason: localAtscReason },
                { tag: "no recording, device", rec: undefined, box: true, playable: false, label: "Play", reason: boxAtscReason },
                { tag: "never started", rec: { atscVersion: 1, position: 0, watched: false }, box: false, playable: true, label: "Play" },
                { tag: "position 4", rec: { atscVersion: 1, position: 4, watched: false }, box: false, playable: true, label: "Play" },
                { tag: "position 5", rec: { atscVersion: 1, position: 5, watched: false }, box: false, playable: true, label: "Resume" },
                { tag: "watched, part-way", rec: { atscVersion: 1, position: 1800, watched: true }, box: false, playable: true, label: "Play" },
                { tag: "device, part-way", rec: { atscVersion: 1, position: 600, watched: false }, box: true, playable: true, label: "Resume" },
                { tag: "ATSC 3.0 local", rec: { atscVersion: 3, position: 0 }, box: false, playable: false, label: "Play", reason: localAtscReason },
                { tag: "ATSC 3.0 device, part-way", rec: { atscVersion: 3, position: 60 }, box: true, playable: false, label: "Resume", reason: boxAtscReason },
            ]
        }

        function test_play(data) {
            for (var labeled of [false, true]) {
                var control = make(playComponent, { rec: data.rec, boxRecording: data.box, labeled: labeled })
                compare(control.playable, data.playable)
                compare(control.label, data.label)
                var icon = part(control, "iconButton")
                var button = part(control, "labeledButton")
                compare(icon.visible, !labeled)
                compare(button.visible, labeled)
                compare(icon.enabled, data.playable)
                compare(button.enabled, data.playable)
                compare(icon.tooltip, data.label)
                compare(button.text, data.label)
                compare(button.tooltip, "")
                var area = part(control, "reasonArea")
                compare(area.visible, !data.playable)
                if (!data.playable)
                    compare(area.reason, data.reason)
                if (!labeled)
                    compare(Qt.size(control.implicitWidth, control.implicitHeight), Qt.size(36, 36))
                else
                    compare(control.implicitWidth, button.implicitWidth)
            }
        }

        function test_play_click() {
            var control = make(playComponent, { rec: { atscVersion: 1 }, width: 36, height: 36 })
            activatedSpy.target = control
            mouseClick(control)
            compare(activatedSpy.count, 1)

            var atsc3 = make(playComponent, { rec: { atscVersion: 3 }, boxRecording: true, x: 100, width: 36, height: 36 })
            activatedSpy.target = atsc3
            activatedSpy.clear()
            mouseClick(atsc3)
            compare(activatedSpy.count, 0)
            verifyReasonShows(atsc3, boxAtscReason)
        }

        function test_play_follows_row() {
            var rec = createTemporaryObject(liveRec, root)
            var control = make(playComponent, { rec: rec })
            compare(control.label, "Play")
            rec.position = 120
            compare(control.label, "Resume")
            rec.watched = true
            compare(control.label, "Play")
            rec.atscVersion = 3
            verify(!part(control, "iconButton").enabled)
        }

        // --- Delete ---------------------------------------------------------------------

        function test_delete_data() {
            return [
                { tag: "no recording", rec: undefined, why: "" },
                { tag: "local recording (no isRecording role)", rec: { atscVersion: 1 }, why: "" },
                { tag: "finished device recording", rec: { isRecording: false }, why: "" },
                { tag: "still recording", rec: { isRecording: true }, why: "Stop the recording on the box first." },
                { tag: "isRecording not exactly true", rec: { isRecording: 1 }, why: "" },
            ]
        }

        function test_delete(data) {
            for (var labeled of [false, true]) {
                var control = make(deleteComponent, { rec: data.rec, labeled: labeled })
                compare(control.disabledWhy, data.why)
                var icon = part(control, "iconButton")
                var button = part(control, "labeledButton")
                compare(icon.visible, !labeled)
                compare(button.visible, labeled)
                compare(icon.enabled, data.why === "")
                compare(button.enabled, data.why === "")
                compare(icon.tooltip, "Delete")
                compare(button.text, "Delete")
                compare(part(control, "reasonArea").visible, data.why !== "")
            }
        }

        function test_delete_click_and_recording_end() {
            var rec = createTemporaryObject(liveRec, root, { isRecording: true })
            var control = make(deleteComponent, { rec: rec, width: 36, height: 36 })
            activatedSpy.target = control
            mouseClick(control)
            compare(activatedSpy.count, 0)
            verifyReasonShows(control, "Stop the recording on the box first.")
            rec.isRecording = false
            verify(part(control, "iconButton").enabled)
            verify(!part(control, "reasonArea").visible)
            mouseClick(control)
            compare(activatedSpy.count, 1)
        }

        // --- Download -------------------------------------------------------------------

        function test_download_idle_data() {
            return [
                { tag: "no recording", rec: undefined, enabled: false, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "ready", rec: { driveBasename: "a-1", onComputer: false, isRecording: false }, enabled: true, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "ready while another runs", rec: { driveBasename: "a-1" }, other: true, enabled: true, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "on this computer", rec: { driveBasename: "a-1", onComputer: true }, enabled: false, why: "Already on this computer.", glyph: Glyphs.check, text: "Downloaded" },
                { tag: "on this computer and recording", rec: { driveBasename: "a-1", onComputer: true, isRecording: true }, enabled: false, why: "Already on this computer.", glyph: Glyphs.check, text: "Downloaded" },
                { tag: "onComputer not exactly true", rec: { driveBasename: "a-1", onComputer: 1 }, enabled: true, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "still recording", rec: { driveBasename: "a-1", isRecording: true }, enabled: false, why: stillRecording, glyph: Glyphs.download, text: "Download" },
                { tag: "empty basename", rec: { driveBasename: "" }, enabled: false, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "null basename", rec: { driveBasename: null }, enabled: false, why: "", glyph: Glyphs.download, text: "Download" },
                { tag: "no basename role", rec: { name: "Nova" }, enabled: false, why: "", glyph: Glyphs.download, text: "Download" },
            ]
        }

        function test_download_idle(data) {
            if (data.other)
                remoteDownload.accept("other-1", "Other", "Den")
            var tip = data.other ? "Add to download queue" : "Download to local library"
            for (var labeled of [false, true]) {
                var control = make(downloadComponent, { rec: data.rec, labeled: labeled })
                verify(control.idle)
                compare(control.disabledWhy, data.why)
                var icon = part(control, "iconButton")
                var button = part(control, "labeledButton")
                compare(icon.visible, !labeled)
                compare(button.visible, labeled)
                compare(icon.enabled, data.enabled)
                compare(button.enabled, data.enabled)
                compare(icon.glyph, data.glyph)
                compare(button.glyph, data.glyph)
                compare(button.text, data.text)
                compare(icon.tooltip, tip)
                compare(button.tooltip, tip)
                compare(part(control, "reasonArea").visible, data.why !== "")
                compare(part(control, "reasonArea").reason, data.why)
                verify(!part(control, "progressRow").visible)
                if (!labeled)
                    compare(Qt.size(control.implicitWidth, control.implicitHeight), Qt.size(36, 36))
                else
                    compare(Qt.size(control.implicitWidth, control.implicitHeight),
                            Qt.size(button.implicitWidth, button.implicitHeight))
            }
        }

        function test_download_request() {
            // A size above 32 bits passes on unchanged.
            var rec = { driveBasename: "nova-7", numBytes: 5000000000, name: "Nova", title: "Ice Worlds" }
            var control = make(downloadComponent, { rec: rec, width: 36, height: 36 })
            downloadSpy.target = control
            mouseClick(control)
            compare(downloadSpy.count, 1)
            var args = downloadSpy.signalArguments[0]
            compare(args[0], remoteRecordingsModel.host)
            compare(args[1], "nova-7")
            compare(args[2], 5000000000)
            compare(args[3], "Nova · Ice Worlds")

            var disabled = make(downloadComponent, { rec: { driveBasename: "x", onComputer: true }, x: 100, width: 36, height: 36 })
            downloadSpy.target = disabled
            downloadSpy.clear()
            mouseClick(disabled)
            compare(downloadSpy.count, 0)
            verifyReasonShows(disabled, "Already on this computer.")
        }

        // Running and waiting: the status texts, the bar and the cancel tooltips in both forms,
        // and the sizes of each state.
        function test_download_jobs() {
            var running = { driveBasename: "run-1" }
            var first = { driveBasename: "wait-1" }
            var second = { driveBasename: "wait-2" }
            remoteDownload.accept("run-1", "Run", "Den")
            remoteDownload.accept("wait-1", "First", "Den")
            remoteDownload.accept("wait-2", "Second", "Den")
            remoteDownload.setProgress(505)

            var rowRun = make(downloadComponent, { rec: running })
            var cardRun = make(downloadComponent, { rec: running, labeled: true })
            var rowFirst = make(downloadComponent, { rec: first })
            var rowSecond = make(downloadComponent, { rec: second })
            var cardSecond = make(downloadComponent, { rec: second, labeled: true })

            verify(rowRun.dlActive)
            compare(rowRun.queuePos, -1)
            verify(!part(rowRun, "statusLabel").visible)
            verify(part(rowRun, "bar").visible)
            compare(part(rowRun, "bar").value, 0.505)
            compare(part(rowRun, "cancelButton").tooltip, "Cancel download")
            compare(Qt.size(rowRun.implicitWidth, rowRun.implicitHeight), Qt.size(132, 36))
            compare(part(cardRun, "statusLabel").text, "Downloading 50%")
            verify(part(cardRun, "bar").visible)
            compare(cardRun.implicitWidth, 190)

            compare(rowFirst.queuePos, 0)
            compare(part(rowFirst, "statusLabel").text, "#1")
            compare(part(rowSecond, "statusLabel").text, "#2")
            verify(!part(rowSecond, "bar").visible)
            compare(part(rowSecond, "cancelButton").tooltip, "Remove from download queue")
            compare(Qt.size(rowSecond.implicitWidth, rowSecond.implicitHeight), Qt.size(66, 36))
            compare(part(cardSecond, "statusLabel").text, "Queued")
            compare(cardSecond.implicitWidth, 190)

            remoteDownload.setProgress(1000)
            compare(part(cardRun, "statusLabel").text, "Downloading 100%")

            // The running one ends: the first in line runs, the second moves up.
            remoteDownload.finish(0, "/lib/run-1")
            verify(rowRun.idle)
            verify(rowFirst.dlActive)
            compare(part(rowSecond, "statusLabel").text, "#1")
        }

        function test_download_cancel() {
            remoteDownload.accept("run-1", "Run", "Den")
            remoteDownload.accept("wait-1", "First", "Den")
            remoteDownload.accept("wait-2", "Second", "Den")
            var rowRun = make(downloadComponent, { rec: { driveBasename: "run-1" }, width: 132, height: 36 })
            var rowFirst = make(downloadComponent, { rec: { driveBasename: "wait-1" }, y: 40, width: 66, height: 36 })
            var rowSecond = make(downloadComponent, { rec: { driveBasename: "wait-2" }, y: 80, width: 66, height: 36 })
            waitForRendering(rowSecond)

            // Removing "#1" from the line: ready again at once, the former "#2" reads "#1".
            mouseClick(part(rowFirst, "cancelButton"))
            compare(remoteDownload.queue, ["wait-2"])
            verify(rowFirst.idle)
            verify(part(rowFirst, "iconButton").enabled)
            compare(part(rowSecond, "statusLabel").text, "#1")

            // Cancelling the running one only asks; it runs until the service reports the end.
            mouseClick(part(rowRun, "cancelButton"))
            compare(remoteDownload.calls, ["cancel()"])
            verify(rowRun.dlActive)
            remoteDownload.finish(2, "")
            verify(rowRun.idle)
        }

        function test_download_unknown_size() {
            remoteDownload.accept("big", "Big", "Den")
            var card = make(downloadComponent, { rec: { driveBasename: "big", numBytes: 0 }, labeled: true })
            compare(part(card, "statusLabel").text, "Downloading 0%")
            compare(part(card, "bar").value, 0)
            verify(!part(card, "bar").indeterminate)
        }

        function test_download_recording_ends() {
            var rec = createTemporaryObject(liveRec, root, { isRecording: true })
            var control = make(downloadComponent, { rec: rec })
            compare(control.disabledWhy, stillRecording)
            rec.isRecording = false
            compare(control.disabledWhy, "")
            verify(part(control, "iconButton").enabled)
            rec.onComputer = true
            compare(part(control, "iconButton").glyph, Glyphs.check)
            verify(!part(control, "iconButton").enabled)
        }

        // --- Export ---------------------------------------------------------------------

        function test_export_tip_data() {
            return [
                { tag: "idle", rec: { path: "/rec/a", atscVersion: 1 }, other: false, action: "Export to .mp4" },
                { tag: "ATSC 3.0", rec: { path: "/rec/a", atscVersion: 3 }, other: false, action: "Export to .mp4 (HEVC video and AC-4 audio copied as-is)" },
                { tag: "another runs", rec: { path: "/rec/a", atscVersion: 1 }, other: true, action: "Add to export queue" },
                { tag: "ATSC 3.0, another runs", rec: { path: "/rec/a", atscVersion: 3 }, other: true, action: "Add to export queue" },
                { tag: "no recording", rec: undefined, other: false, action: "Export to .mp4" },
            ]
        }

        function test_export_tip(data) {
            settings.exportDir = "file:///srv/Orvane Exports"
            if (data.other)
                transcoder.accept("/rec/other", "Other", "/exports")
            var row = make(exportComponent, { rec: data.rec })
            var card = make(exportComponent, { rec: data.rec, labeled: true })
            verify(row.idle && card.idle)
            compare(row.tip, data.action)
            compare(part(row, "iconButton").tooltip, data.action)
            compare(part(row, "iconButton").glyph, Glyphs.movie)
            verify(part(row, "iconButton").enabled)
            compare(card.tip, data.action + " in /srv/Orvane Exports")
            compare(part(card, "labeledButton").tooltip, card.tip)
            compare(part(card, "labeledButton").text, "Export to .mp4")
            verify(part(card, "labeledButton").enabled)
            verify(!part(row, "reasonArea").visible)
        }

        function test_export_start() {
            var rec = { path: "/rec/nova-1", name: "Nova", title: "Nova", duration: 1800, atscVersion: 1 }
            var control = make(exportComponent, { rec: rec, width: 36, height: 36 })
            mouseClick(control)
            compare(transcoder.calls, ["transcode(/rec/nova-1, Nova, 1800)"])
            verify(control.txActive)
        }

        function test_export_jobs() {
            transcoder.accept("/rec/run", "Run", "/exports")
            transcoder.accept("/rec/w1", "First", "/exports")
            var rowRun = make(exportComponent, { rec: { path: "/rec/run" } })
            var cardRun = make(exportComponent, { rec: { path: "/rec/run" }, labeled: true })
            var rowWait = make(exportComponent, { rec: { path: "/rec/w1" } })
            var cardWait = make(exportComponent, { rec: { path: "/rec/w1" }, labeled: true })

            // Not yet measured: a moving bar in the row, "Exporting…" on the card, no bar there.
            verify(rowRun.txActive)
            verify(part(rowRun, "bar").visible)
            verify(part(rowRun, "bar").indeterminate)
            verify(!part(rowRun, "statusLabel").visible)
            compare(part(rowRun, "cancelButton").tooltip, "Cancel export")
            compare(rowRun.implicitWidth, 132)
            compare(part(cardRun, "statusLabel").text, "Exporting…")
            verify(!part(cardRun, "bar").visible)
            compare(cardRun.implicitWidth, 190)

            transcoder.setProgress(505)
            verify(!part(rowRun, "bar").indeterminate)
            compare(part(rowRun, "bar").value, 0.505)
            compare(part(cardRun, "statusLabel").text, "Exporting 50%")
            transcoder.setProgress(1000)
            compare(part(cardRun, "statusLabel").text, "Exporting 100%")

            compare(rowWait.queuePos, 0)
            compare(part(rowWait, "statusLabel").text, "#1")
            compare(part(rowWait, "cancelButton").tooltip, "Remove from export queue")
            compare(rowWait.implicitWidth, 66)
            compare(part(cardWait, "statusLabel").text, "Queued")

            transcoder.finish(0, "/exports/Run.mp4")
            verify(rowRun.idle)
            verify(rowWait.txActive)
            compare(part(cardWait, "statusLabel").text, "Exporting…")
        }

        function test_export_cancel() {
            transcoder.accept("/rec/run", "Run", "/exports")
            transcoder.accept("/rec/w1", "First", "/exports")
            var rowRun = make(exportComponent, { rec: { path: "/rec/run" }, width: 132, height: 36 })
            var rowWait = make(exportComponent, { rec: { path: "/rec/w1" }, y: 40, width: 66, height: 36 })
            waitForRendering(rowWait)
            mouseClick(part(rowWait, "cancelButton"))
            compare(transcoder.queue, [])
            verify(rowWait.idle)
            mouseClick(part(rowRun, "cancelButton"))
            compare(transcoder.calls, ["cancel()"])
            verify(rowRun.txActive)
        }
    }
}
