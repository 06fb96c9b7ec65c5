import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The episode rows of the series list and the episode card of the series page: texts, marks,
// the watch progress, which signal each part raises, and the owner's control slot.
Item {
    id: root
    width: 900
    height: 700

    Component { id: localRowComponent; LocalEpisodeRow {} }
    Component { id: boxRowComponent; BoxEpisodeRow {} }
    Component { id: cardComponent; EpisodeCard {} }
    Component {
        id: cardWithExport
        EpisodeCard {
            id: card
            ExportControl {
                objectName: "ownerExport"
                rec: card.rec
                labeled: true
                visible: transcoder.available
            }
        }
    }

    // A device row whose roles change while it shows, as a model's row does.
    Component {
        id: liveBoxRec
        QtObject {
            property string name: "Nova"
            property string title: ""
            property int atscVersion: 1
            property int position: 0
            property int duration: 3600
            property bool watched: false
            property bool isRecording: false
            property bool onComputer: false
            property bool isNew: true
            property string driveBasename: "nova-1"
            property var numBytes: 0
        }
    }

    Repeater {
        id: libraryRows
        model: 0
        delegate: LocalEpisodeRow {
            required property var model
            y: 64 * index
            required property int index
            rec: model
        }
    }

    SignalSpy { id: playSpy; signalName: "playRequested" }
    SignalSpy { id: detailsSpy; signalName: "detailsRequested" }
    SignalSpy { id: deleteSpy; signalName: "deleteRequested" }
    SignalSpy { id: downloadSpy; signalName: "downloadRequested" }

    TestCase {
        name: "Rows"
        when: windowShown

        function init() {
            transcoder.setAvailable(true)
            remoteDownload.reset()
            transcoder.reset()
            fixture.takeWarnings()
        }

        function cleanup() {
            transcoder.setAvailable(true)
            remoteDownload.reset()
            transcoder.reset()
            libraryRows.model = 0
            compare(fixture.takeWarnings(), [])
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function listen(item) {
            for (var spy of [playSpy, detailsSpy, deleteSpy]) {
                spy.target = item
                spy.clear()
            }
        }

        function makeRow(component, rec) {
            var row = createTemporaryObject(component, root, { rec: rec })
            verify(row)
            row.width = 600
            waitForRendering(row)
            return row
        }

        function makeCard(component, props) {
            var card = createTemporaryObject(component, root, props)
            verify(card)
            card.width = 700
            waitForRendering(card)
            return card
        }

        // --- Watch progress, the same rules for rows and cards --------------------------

        function test_progress_data() {
            return [
                { tag: "never played", rec: { position: 0, duration: 3600, watched: false }, shown: false },
                { tag: "half watched", rec: { position: 1800, duration: 3600, watched: false }, shown: true, fraction: 0.5, grey: false },
                { tag: "beyond the length", rec: { position: 5000, duration: 3600, watched: false }, shown: true, fraction: 1, grey: false },
                { tag: "watched part-way", rec: { position: 900, duration: 3600, watched: true }, shown: true, fraction: 1, grey: true },
                { tag: "watched, no length", rec: { position: 0, duration: 0, watched: true }, shown: true, fraction: 1, grey: true },
                { tag: "position but no length", rec: { position: 300, duration: 0, watched: false }, shown: false },
            ]
        }

        function test_progress(data) {
            var row = makeRow(localRowComponent, data.rec)
            var line = part(row, "progressLine")
            compare(line.visible, data.shown)
            if (data.shown) {
                compare(line.x, 56)
                compare(line.height, 3)
                compare(line.y + line.height, row.height)
                compare(line.width, (600 - 72) * data.fraction)
                compare(Qt.colorEqual(line.color, data.grey ? Theme.muted : Theme.recording), true)
            }

            var card = makeCard(cardComponent, { rec: data.rec })
            compare(card.hasProgress, data.shown)
            var fill = part(card, "fill")
            var track = part(card, "track")
            compare(fill.visible, data.shown)
            if (data.shown) {
                compare(fill.width, track.width * data.fraction)
                compare(Qt.colorEqual(fill.color, data.grey ? Theme.muted : Theme.recording), true)
            }
            compare(part(card, "lengthLabel").visible, data.rec.duration > 0)
        }

        // --- Texts ------------------------------------------------------------------------

        function test_row_texts_data() {
            return [
                { tag: "everything", rec: { name: "Nova", title: "Ice Worlds", seasonEpisode: "S02E03", channel: "7.5 (ATSC-1)", duration: 5400, recordedAt: new Date(Date.UTC(2026, 0, 5, 20, 0)) },
                  title: "Ice Worlds", se: "S02E03", channel: "7.5 (ATSC-1)", length: "1h 30m", date: "Jan 5, 2026" },
                { tag: "name only, nothing else", rec: { name: "Nova", title: "", seasonEpisode: "", channel: "", duration: 0, recordedAt: null },
                  title: "Nova", se: "", channel: "", length: "", date: "" },
                { tag: "invalid date", rec: { name: "", title: "", recordedAt: new Date(NaN) },
                  title: "(untitled)", se: "", channel: "", length: "", date: "" },
            ]
        }

        function test_row_texts(data) {
            for (var component of [localRowComponent, boxRowComponent]) {
                var row = makeRow(component, data.rec)
                compare(part(row, "titleLabel").text, data.title)
                compare(part(row, "titleLabel").textFormat, Text.PlainText)
                var labels = { seasonEpisodeLabel: data.se, channelLabel: data.channel, lengthLabel: data.length, dateLabel: data.date }
                for (var name in labels) {
                    var label = part(row, name)
                    compare(label.visible, labels[name] !== "", name)
                    if (labels[name] !== "")
                        compare(label.text, labels[name], name)
                }
                // Hidden labels take no room: the first shown one starts the line.
                if (data.se === "" && data.channel !== "")
                    compare(part(row, "channelLabel").x, 0)
            }
        }

        function test_card_texts_data() {
            var monday = new Date(Date.UTC(2026, 0, 5, 20, 0))
            return [
                { tag: "every part", rec: { name: "Nova", title: "Ice Worlds", channel: "7.5 (ATSC-1)", recordedAt: monday, seasonEpisode: "S01E02" },
                  title: "Ice Worlds", line: "7.5 (ATSC-1) · Mon Jan 5, 2026 · 8:00 PM · S01E02" },
                { tag: "no recording time", rec: { name: "Nova", channel: "7.5 (ATSC-1)", recordedAt: null, seasonEpisode: "S01E02" },
                  title: "Nova", line: "7.5 (ATSC-1) · S01E02" },
                { tag: "time only", rec: { name: "Nova", recordedAt: monday }, title: "Nova", line: "Mon Jan 5, 2026 · 8:00 PM" },
                { tag: "no parts", rec: { name: "", title: "", channel: "", seasonEpisode: "" }, title: "(untitled)", line: "" },
                { tag: "title equal to the name", rec: { name: "Nova", title: "Nova" }, title: "Nova", line: "" },
                { tag: "no recording yet", rec: undefined, title: "", line: "" },
            ]
        }

        function test_card_texts(data) {
            var card = makeCard(cardComponent, { rec: data.rec })
            compare(part(card, "titleLabel").text, data.title)
            compare(part(card, "detailsLabel").text, data.line)
            if (data.rec === undefined) {
                verify(!card.hasProgress)
                verify(!part(card, "fill").visible)
                verify(!part(card, "lengthLabel").visible)
                for (var mark of ["newBadge", "onComputerMark", "recordingMark", "atscBadge"])
                    verify(!part(card, mark).visible, mark)
            }
        }

        // --- Marks: only when exactly true; a local row never shows a device mark --------

        function test_marks_data() {
            return [
                { tag: "new device recording", rec: { isNew: true }, isNew: true },
                { tag: "isNew 1", rec: { isNew: 1 }, isNew: false },
                { tag: "isNew text", rec: { isNew: "true" } },
                { tag: "on this computer", rec: { onComputer: true }, onComputer: true },
                { tag: "onComputer 1", rec: { onComputer: 1 } },
                { tag: "still recording", rec: { isRecording: true }, recording: true },
                { tag: "isRecording text", rec: { isRecording: "true" } },
                { tag: "ATSC 3.0", rec: { atscVersion: 3 }, atsc: true },
                { tag: "ATSC 3 as text", rec: { atscVersion: "3" } },
                { tag: "local row (no device roles)", rec: { name: "Nova", atscVersion: 1 } },
            ]
        }

        function test_marks(data) {
            var boxRow = makeRow(boxRowComponent, data.rec)
            compare(part(boxRow, "newBadge").visible, data.isNew === true)
            compare(part(boxRow, "onComputerMark").visible, data.onComputer === true)

            var localRow = makeRow(localRowComponent, data.rec)
            verify(!part(localRow, "newBadge").visible)
            verify(!part(localRow, "onComputerMark").visible)

            // The card's NEW badge follows its owner's isNew, not the row.
            var card = makeCard(cardComponent, { rec: data.rec })
            verify(!part(card, "newBadge").visible)
            compare(part(card, "onComputerMark").visible, data.onComputer === true)
            compare(part(card, "recordingMark").visible, data.recording === true)
            compare(part(card, "atscBadge").visible, data.atsc === true)
            card.isNew = true
            verify(part(card, "newBadge").visible)
        }

        function test_marks_follow_row() {
            var rec = createTemporaryObject(liveBoxRec, root)
            var row = makeRow(boxRowComponent, rec)
            verify(part(row, "newBadge").visible)
            rec.isNew = false
            verify(!part(row, "newBadge").visible)
            rec.onComputer = true
            verify(part(row, "onComputerMark").visible)
            compare(part(part(row, "sourceSlot").item, "iconButton").glyph, Glyphs.check)
        }

        // --- What the parts of a row raise ------------------------------------------------

        function test_row_clicks() {
            var rec = { name: "Nova", title: "Ice Worlds", atscVersion: 1, driveBasename: "nova-1", numBytes: 1234, path: "/rec/nova" }
            var row = makeRow(localRowComponent, rec)
            listen(row)
            var area = part(row, "clickArea")
            compare(area.cursorShape, Qt.PointingHandCursor)
            mouseClick(part(row, "titleLabel"))
            compare(playSpy.count, 1)
            mouseClick(row, 400, 60)
            compare(playSpy.count, 2)
            mouseClick(part(row, "playControl"))
            compare(playSpy.count, 3)

            mouseClick(part(row, "detailsButton"))
            compare(detailsSpy.count, 1)
            var details = detailsSpy.signalArguments[0][0]
            compare(details.name, "Nova")
            compare(details.title, "Ice Worlds")
            compare(details.path, "/rec/nova")
            compare(Object.keys(details), ["name", "title", "seasonEpisode", "channel", "description", "path", "recordedAt", "airDate", "isSeries", "posterUrl"])

            mouseClick(part(row, "deleteControl"))
            compare(deleteSpy.count, 1)
            compare(playSpy.count, 3)

            mouseMove(row, 300, 10)
            tryCompare(part(row, "hoverHighlight"), "opacity", 0.06)
        }

        function test_unplayable_row() {
            var rec = { name: "Nova", atscVersion: 3, isRecording: true, driveBasename: "n3" }
            var row = makeRow(boxRowComponent, rec)
            listen(row)
            compare(row.playable, false)
            compare(part(row, "clickArea").cursorShape, Qt.ArrowCursor)
            mouseClick(part(row, "titleLabel"))
            mouseClick(part(row, "playControl"))
            mouseClick(part(row, "deleteControl"))
            mouseClick(part(row, "sourceSlot"))
            compare(playSpy.count, 0)
            compare(deleteSpy.count, 0)
            verify(part(part(row, "playControl"), "reasonArea").visible)
            compare(part(part(row, "deleteControl"), "reasonArea").reason, "Stop the recording on the box first.")
            compare(part(row, "sourceSlot").item.disabledWhy, "Still recording. You can download it when the recording ends.")
            // Details still works.
            mouseClick(part(row, "detailsButton"))
            compare(detailsSpy.count, 1)
        }

        function test_still_recording_row_streams() {
            var row = makeRow(boxRowComponent, { name: "Nova", atscVersion: 1, isRecording: true, driveBasename: "n1" })
            listen(row)
            mouseClick(part(row, "titleLabel"))
            compare(playSpy.count, 1)
        }

        function test_box_row_download() {
            var row = makeRow(boxRowComponent, { name: "Nova", title: "Ice", driveBasename: "nova-9", numBytes: 6000000000 })
            downloadSpy.target = row
            downloadSpy.clear()
            listen(row)
            mouseClick(part(row, "sourceSlot"))
            compare(downloadSpy.count, 1)
            compare(downloadSpy.signalArguments[0][0], remoteRecordingsModel.host)
            compare(downloadSpy.signalArguments[0][1], "nova-9")
            compare(downloadSpy.signalArguments[0][2], 6000000000)
            compare(downloadSpy.signalArguments[0][3], "Nova · Ice")
            compare(playSpy.count, 0)
        }

        // Without a converter the local row has no export control; the text column takes its
        // room and Details and Delete keep their place at the right end.
        function test_local_row_without_converter() {
            var rec = { name: "Nova", path: "/rec/nova", atscVersion: 1 }
            var row = makeRow(localRowComponent, rec)
            var slot = part(row, "sourceSlot")
            verify(slot.visible)
            compare(slot.width, 36)
            var titleWidth = part(row, "titleLabel").width
            var deleteX = part(row, "deleteControl").x
            // The same row without ffmpeg, from start-up on.
            transcoder.setAvailable(false)
            row = makeRow(localRowComponent, rec)
            verify(!part(row, "sourceSlot").visible)
            compare(part(row, "deleteControl").x, deleteX)
            compare(part(row, "titleLabel").width, titleWidth + 36 + 12)
            // The device row's download control is always there.
            var boxRow = makeRow(boxRowComponent, { name: "Nova", driveBasename: "n" })
            verify(part(boxRow, "sourceSlot").visible)
        }

        function test_local_row_export() {
            var row = makeRow(localRowComponent, { name: "Nova", title: "Ice", path: "/rec/nova", duration: 60 })
            listen(row)
            mouseClick(part(row, "sourceSlot"))
            compare(transcoder.calls, ["transcode(/rec/nova, Nova · Ice, 60)"])
            compare(playSpy.count, 0)
            compare(part(row, "sourceSlot").width, 132)
        }

        // A row over the library model's own row object: the real roles and types.
        function test_row_over_library_model() {
            fixture.setLibrary([{ folder: "nova-1", name: "Nova" }, { folder: "deep-3", name: "Deep", atsc: 3 }])
            libraryRows.model = libraryModel
            compare(libraryRows.count, 2)
            for (var i = 0; i < 2; ++i) {
                var row = libraryRows.itemAt(i)
                var three = row.rec.name === "Deep"
                compare(part(row, "titleLabel").text, three ? "Deep" : "Nova")
                compare(row.playable, !three)
                verify(!part(row, "dateLabel").visible)
                verify(!part(row, "progressLine").visible)
                verify(!part(row, "newBadge").visible)
                verify(part(part(row, "deleteControl"), "iconButton").enabled)
                compare(part(row, "channelLabel").text, three ? "7.5 (ATSC-3)" : "7.5 (ATSC-1)")
            }
        }

        // --- Card buttons -------------------------------------------------------------------

        function test_card_buttons() {
            var rec = { name: "Nova", title: "Ice", atscVersion: 1, position: 30, watched: false, path: "/rec/nova" }
            var card = makeCard(cardComponent, { rec: rec })
            listen(card)
            var play = part(card, "playControl")
            compare(part(play, "labeledButton").text, "Resume")
            mouseClick(play)
            compare(playSpy.count, 1)
            mouseClick(part(card, "detailsButton"))
            compare(detailsSpy.count, 1)
            compare(detailsSpy.signalArguments[0][0].path, "/rec/nova")
            compare(part(card, "detailsButton").tooltip, "")
            mouseClick(part(card, "deleteControl"))
            compare(deleteSpy.count, 1)
            // The body reacts to nothing.
            mouseClick(part(card, "titleLabel"))
            compare(playSpy.count, 1)
        }

        function test_card_disabled_buttons_data() {
            return [
                { tag: "ATSC 3.0 on This Computer", box: false, rec: { atscVersion: 3 }, reason: "Ombrel can't play ATSC 3.0 recordings. Export it to .mp4 to watch it in another player." },
                { tag: "ATSC 3.0 on a device", box: true, rec: { atscVersion: 3, isRecording: true }, reason: "Ombrel can't play ATSC 3.0 recordings. Download it, then export it to .mp4 to watch it in another player.", deleteWhy: "Stop the recording on the box first." },
            ]
        }

        function test_card_disabled_buttons(data) {
            var card = makeCard(cardComponent, { rec: data.rec, boxRecording: data.box })
            listen(card)
            var play = part(card, "playControl")
            verify(!part(play, "labeledButton").enabled)
            compare(part(play, "reasonArea").reason, data.reason)
            mouseClick(play)
            compare(playSpy.count, 0)
            var del = part(card, "deleteControl")
            compare(part(del, "labeledButton").enabled, !data.deleteWhy)
            if (data.deleteWhy) {
                compare(part(del, "reasonArea").reason, data.deleteWhy)
                mouseClick(del)
                compare(deleteSpy.count, 0)
            }
        }

        // The owner's control stands between Play and Details; hidden, Details follows Play.
        function test_card_action_slot() {
            var card = makeCard(cardWithExport, { rec: { name: "Nova", path: "/rec/nova", atscVersion: 1 } })
            var play = part(card, "playControl")
            var details = part(card, "detailsButton")
            var owned = part(card, "ownerExport")
            verify(owned.visible)
            compare(owned.parent, part(card, "actionSlot"))
            verify(details.x > play.x + play.width + 8 + 8)
            // The same card without ffmpeg, from start-up on.
            transcoder.setAvailable(false)
            card = makeCard(cardWithExport, { rec: { name: "Nova", path: "/rec/nova", atscVersion: 1 } })
            play = part(card, "playControl")
            details = part(card, "detailsButton")
            verify(!part(card, "ownerExport").visible)
            compare(details.x, play.x + play.width + 8)
        }

        // A narrow card (the Activity drawer open) wraps its buttons instead of cutting them off,
        // and grows to hold them.
        function test_card_buttons_wrap_data() {
            return [
                { tag: "wide", width: 700, lines: 1 },
                { tag: "narrow", width: 300, lines: 2 },
            ]
        }
        function test_card_buttons_wrap(data) {
            var card = makeCard(cardWithExport, { rec: { name: "Nova", path: "/rec/nova", atscVersion: 1 } })
            card.width = data.width
            waitForItemPolished(card)
            waitForRendering(card)
            var panel = part(card, "panel")
            var tops = {}
            for (var name of ["playControl", "ownerExport", "detailsButton", "deleteControl"]) {
                var b = part(card, name)
                var r = b.mapToItem(panel, 0, 0, b.width, b.height)
                verify(r.x >= 0 && r.x + r.width <= panel.width && r.y >= 0 && r.y + r.height <= panel.height,
                       name + " at " + JSON.stringify(r) + " inside " + panel.width + "x" + panel.height)
                tops[Math.round(r.y)] = true
            }
            compare(Object.keys(tops).length, data.lines)
        }

        function test_card_height_and_origin() {
            var card = makeCard(cardComponent, { rec: { name: "Nova" } })
            var plain = card.height
            var origin = part(card, "originLabel")
            verify(!origin.visible)
            compare(plain, findChild(card, "panel").height + 12)
            card.origin = "Recorded on Den"
            verify(origin.visible)
            compare(origin.text, "Recorded on Den")
            tryCompare(card, "height", plain + origin.height + 6)
        }
    }
}
