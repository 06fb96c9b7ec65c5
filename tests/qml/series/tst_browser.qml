import QtQuick
import QtTest
import Ombrel 1.0

// The series grid and list over the real series models: This Computer's over a temporary
// library, a device tab's over device rows whose NEW marks markSeen clears.
TestCase {
    id: tc
    name: "SeriesBrowser"
    width: 1012
    height: 700
    when: windowShown

    Item {
        id: stage
        parent: tc.parent
        width: 1012
        height: 700
    }

    Component {
        id: rowComponent
        Item {
            objectName: "testRow"
            property var rec
            height: 64
        }
    }

    Component {
        id: cardComponent
        Item {
            objectName: "testCard"
            property var rec
            height: 60
        }
    }

    Component {
        id: browserComponent
        SeriesBrowser {
            anchors.fill: parent
            episodeRow: rowComponent
            episodeCard: cardComponent
        }
    }

    SignalSpy { id: scrolledSpy; signalName: "userScrolled" }
    SignalSpy { id: deleteAllSpy; signalName: "deleteAllRequested" }

    readonly property string boxHost: "127.0.15.3"
    property var browser: null

    function localLibrary() {
        fixture.setLocal([
            { folder: "h1", name: "Harbor Lights", title: "Pilot", season: 1, episode: 1, seriesId: 100, start: "2026-01-01T20:00:00Z" },
            { folder: "h2", name: "Harbor Lights", title: "Fog", season: 2, episode: 1, seriesId: 100, start: "2026-02-01T20:00:00Z", position: 30, duration: 3600 },
            { folder: "k1", name: "Kitchen Table", title: "Bread", season: 1, episode: 1, seriesId: 200, start: "2026-03-01T20:00:00Z" },
            { folder: "m1", name: "Movie Night", start: "2025-12-01T20:00:00Z" },
            { folder: "n1", name: "News Hour", start: "2025-11-01T18:00:00Z" },
            { folder: "n2", name: "News Hour", start: "2025-11-02T18:00:00Z" },
            { folder: "n3", name: "News Hour", start: "2025-11-03T18:00:00Z" },
        ])
    }

    function boxRow(id, name, extra) {
        const row = { playId: id, driveBasename: id + ".mpg", name: name, title: "T " + id,
                      recordedAt: "2026-05-01T10:00:00Z" }
        for (const k in extra)
            row[k] = extra[k]
        return row
    }

    function init() {
        settings.browseMode = "grid"
        libraryFilter.filterText = ""
        remoteRecordingsFilter.filterText = ""
        sourceManager.clear()
        localSeries.seriesView.key = ""
        boxSeries.seriesView.key = ""
    }

    function cleanup() {
        if (browser)
            browser.destroy()
        browser = null
        wait(0)
        localSeries.seriesView.key = ""
        boxSeries.seriesView.key = ""
        compare(fixture.takeWarnings(), [])
    }

    function makeBrowser(props) {
        browser = browserComponent.createObject(stage, props)
        verify(browser)
        scrolledSpy.target = browser
        deleteAllSpy.target = browser
        scrolledSpy.clear()
        deleteAllSpy.clear()
        // The series model regroups on the next turn; then the shown view lays out its items.
        tryVerify(() => browser.flickable.count === props.series.count)
        waitForItemPolished(browser.flickable)
        return browser
    }

    function localBrowser() {
        localLibrary()
        wait(0) // the series model regroups on the next turn
        return makeBrowser({ series: localSeries })
    }

    function named(name, root) {
        const found = findChild(root || browser, name)
        verify(found, "no item named " + name)
        return found
    }

    // The delegates of the view that exist now, in model order.
    function delegates(view) {
        const out = []
        for (let i = 0; i < view.count; ++i) {
            const d = view.itemAtIndex(i)
            if (d)
                out.push(d)
        }
        return out
    }

    function tileOf(key) {
        const grid = named("seriesGrid")
        const found = delegates(grid).find(d => d.groupKey === key)
        verify(found, "no tile " + key)
        return found
    }

    function rowOf(key) {
        const list = named("seriesList")
        const found = delegates(list).find(d => d.groupKey === key)
        verify(found, "no row " + key)
        return found
    }

    function episodeRows(group) {
        const out = []
        for (let i = 0; i < group.children.length; ++i) {
            const c = group.children[i]
            if (c.item && c.item.objectName === "testRow")
                out.push(c.item)
        }
        return out
    }

    // ---- view mode

    function test_browse_mode_data() {
        return [
            { tag: "grid", mode: "grid", grid: true },
            { tag: "list", mode: "list", grid: false },
            { tag: "unknown value", mode: "tiles", grid: true },
            { tag: "empty", mode: "", grid: true },
            { tag: "case differs", mode: "List", grid: true },
        ]
    }
    function test_browse_mode(data) {
        settings.browseMode = data.mode
        localBrowser()
        compare(browser.gridMode, data.grid)
        const grid = named("seriesGrid")
        const list = named("seriesList")
        compare(grid.visible, data.grid)
        compare(list.visible, !data.grid)
        // Only the shown view holds the model.
        compare(grid.count, data.grid ? 4 : 0)
        compare(list.count, data.grid ? 0 : 4)
        verify(browser.flickable === (data.grid ? grid : list))
    }

    function test_set_grid_mode_writes_setting() {
        localBrowser()
        browser.setGridMode(false)
        compare(settings.browseMode, "list")
        verify(named("seriesList").visible)
        browser.setGridMode(true)
        compare(settings.browseMode, "grid")
        verify(named("seriesGrid").visible)
    }

    // ---- grid geometry

    function test_grid_geometry_data() {
        return [
            { tag: "150", w: 150, cols: 1, cell: 150, posterW: 134, posterH: 101, cellH: 165 },
            { tag: "399", w: 399, cols: 1, cell: 399, posterW: 383, posterH: 287, cellH: 351 },
            { tag: "400", w: 400, cols: 2, cell: 200, posterW: 184, posterH: 138, cellH: 202 },
            { tag: "1000", w: 1000, cols: 5, cell: 200, posterW: 184, posterH: 138, cellH: 202 },
            { tag: "1199", w: 1199, cols: 5, cell: 239, posterW: 223, posterH: 167, cellH: 231 },
            { tag: "1200", w: 1200, cols: 6, cell: 200, posterW: 184, posterH: 138, cellH: 202 },
            { tag: "1988", w: 1988, cols: 9, cell: 220, posterW: 204, posterH: 153, cellH: 217 },
        ]
    }
    function test_grid_geometry(data) {
        localBrowser()
        browser.anchors.fill = undefined
        browser.width = data.w + 12
        browser.height = 700
        wait(0)
        const grid = named("seriesGrid")
        compare(grid.width, data.w)
        compare(grid.columns, data.cols)
        compare(grid.cellWidth, data.cell)
        compare(grid.cellHeight, data.cellH)
        const box = named("tileBox", delegates(grid)[0])
        compare(box.width, data.posterW)
        compare(box.height, data.posterH)
    }

    // ---- tiles and rows: texts, counts, marks

    function test_count_text_data() {
        return [
            { tag: "one episode", series: true, n: 1, text: "1 Episode" },
            { tag: "twelve episodes", series: true, n: 12, text: "12 Episodes" },
            { tag: "one film", series: false, n: 1, text: "Movie" },
            { tag: "three recordings", series: false, n: 3, text: "3 Recordings" },
        ]
    }
    function test_count_text(data) {
        localBrowser()
        compare(browser.countText(data.series, data.n), data.text)
    }

    // This Computer's groups in the model's order (newest recording first), with their texts; no
    // device marks, only the unwatched dot.
    function test_local_tiles_and_rows_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "list", mode: "list" } ]
    }
    function test_local_tiles_and_rows(data) {
        settings.browseMode = data.mode
        localBrowser()
        const grid = data.mode === "grid"
        const view = named(grid ? "seriesGrid" : "seriesList")
        const shown = delegates(view)
        compare(shown.map(d => d.groupKey), ["s:200", "s:100", "n:movie night", "n:news hour"])
        const expected = [
            ["Kitchen Table", "1 Episode"], ["Harbor Lights", "2 Episodes"],
            ["Movie Night", "Movie"], ["News Hour", "3 Recordings"],
        ]
        for (let i = 0; i < shown.length; ++i) {
            compare(named(grid ? "tileName" : "rowName", shown[i]).text, expected[i][0])
            compare(named(grid ? "tileCount" : "rowCount", shown[i]).text, expected[i][1])
            verify(!named(grid ? "tileNewBadge" : "rowNewBadge", shown[i]).visible)
            verify(!named(grid ? "tileOnComputer" : "rowOnComputer", shown[i]).visible)
            verify(!named(grid ? "tileRecording" : "rowRecording", shown[i]).parent.visible
                   || !named(grid ? "tileRecording" : "rowRecording", shown[i]).visible)
            verify(named(grid ? "tileUnwatched" : "rowUnwatched", shown[i]).visible)
        }
    }

    function boxLibrary() {
        fixture.setBox(boxHost, [
            boxRow("a1", "Alpha", { seriesId: 1, isSeries: true, isNew: true, onComputer: true, season: 1 }),
            boxRow("a2", "Alpha", { seriesId: 1, isSeries: true, isNew: true, onComputer: true, season: 1, watched: true }),
            boxRow("b1", "Beta", { seriesId: 2, isSeries: true, isRecording: true, watched: true,
                                   recordedAt: "2026-04-01T10:00:00Z" }),
        ])
        wait(0)
    }

    function test_box_marks_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "list", mode: "list" } ]
    }
    function test_box_marks(data) {
        settings.browseMode = data.mode
        boxLibrary()
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        const grid = data.mode === "grid"
        const find = key => grid ? tileOf(key) : rowOf(key)
        const alpha = find("s:1")
        const beta = find("s:2")
        const badge = named(grid ? "tileNewBadge" : "rowNewBadge", alpha)
        verify(badge.visible)
        compare(badge.text, "2 NEW")
        verify(named(grid ? "tileOnComputer" : "rowOnComputer", alpha).visible)
        compare(named(grid ? "tileOnComputer" : "rowOnComputer", alpha).text, "✓ On computer")
        verify(!named(grid ? "tileRecording" : "rowRecording", alpha).visible
               || !named(grid ? "tileRecording" : "rowRecording", alpha).parent.visible)
        verify(named(grid ? "tileUnwatched" : "rowUnwatched", alpha).visible)
        // The dot explains itself: unwatched, which is not the same as NEW.
        const tip = findChild(named(grid ? "tileUnwatched" : "rowUnwatched", alpha),
                              grid ? "tileUnwatchedTip" : "rowUnwatchedTip")
        compare(tip.text, "Has recordings you haven't watched yet")
        compare(tip.contentItem.textFormat, Text.PlainText)

        verify(!named(grid ? "tileNewBadge" : "rowNewBadge", beta).visible)
        verify(!named(grid ? "tileOnComputer" : "rowOnComputer", beta).visible)
        const rec = named(grid ? "tileRecording" : "rowRecording", beta)
        verify(rec.visible)
        compare(rec.text, "● RECORDING")
        verify(!named(grid ? "tileUnwatched" : "rowUnwatched", beta).visible)
    }

    function test_tile_poster_covers_name() {
        fixture.setLocal([{ folder: "p1", name: "Painted Sky", seriesId: 600, poster: true, start: "2026-01-01T10:00:00Z" },
                          { folder: "q1", name: "Plain Sky", seriesId: 601, start: "2026-01-02T10:00:00Z" }])
        wait(0)
        makeBrowser({ series: localSeries })
        const painted = tileOf("s:600")
        const poster = named("tilePoster", painted)
        tryCompare(poster, "status", Image.Ready, 5000)
        verify(poster.visible)
        verify(!named("tileFallbackName", painted).visible)
        const plain = tileOf("s:601")
        verify(!named("tilePoster", plain).visible)
        const fallback = named("tileFallbackName", plain)
        verify(fallback.visible)
        compare(fallback.text, "Plain Sky")
    }

    // A long name wrapped on a tile without a poster stays clear of the marks in its corners.
    function test_tile_name_clear_of_marks() {
        const longName = "The Extraordinarily Long and Winding Chronicles of the Harbor Lights Keepers"
        fixture.setBox(boxHost, [
            boxRow("l1", longName, { seriesId: 7, isSeries: true, isNew: true, onComputer: true, isRecording: true }),
        ])
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        const tile = tileOf("s:7")
        const name = named("tileFallbackName", tile)
        verify(name.visible)
        verify(name.lineCount > 1)
        const nameTop = name.y + (name.height - name.contentHeight) / 2
        const nameBottom = nameTop + name.contentHeight
        for (const mark of ["tileNewBadge", "tileRecording"]) {
            const m = named(mark, tile)
            verify(m.visible, mark)
            verify(nameTop >= m.y + m.height, mark + " above the name")
        }
        const onComputer = named("tileOnComputer", tile)
        verify(onComputer.visible)
        verify(nameBottom <= onComputer.y, "the name (to " + nameBottom + ") ends above ✓ On computer (" + onComputer.y + ")")
    }

    // A tile with the keyboard focus shows a ring outside its box, where a poster cannot cover it.
    function test_tile_focus_ring() {
        fixture.setLocal([{ folder: "p1", name: "Painted Sky", seriesId: 600, poster: true, start: "2026-01-01T10:00:00Z" }])
        wait(0)
        makeBrowser({ series: localSeries })
        const tile = tileOf("s:600")
        tryCompare(named("tilePoster", tile), "status", Image.Ready, 5000)
        const ring = named("tileFocusRing", tile)
        verify(!ring.visible)
        tile.forceActiveFocus()
        verify(ring.visible)
        const box = named("tileBox", tile)
        verify(ring.x < box.x && ring.y < box.y
               && ring.x + ring.width > box.x + box.width && ring.y + ring.height > box.y + box.height)
        compare(ring.border.color, "#f26a21")
    }

    // A right-to-left name lines up on the left like the count under it.
    function test_rtl_names_align_left_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "list", mode: "list" } ]
    }
    function test_rtl_names_align_left(data) {
        settings.browseMode = data.mode
        fixture.setBox(boxHost, [ boxRow("r1", "\u05d7\u05d3\u05e9\u05d5\u05ea \u05d4\u05e2\u05e8\u05d1", { seriesId: 8, isSeries: true }) ])
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        const item = data.mode === "grid" ? tileOf("s:8") : rowOf("s:8")
        const name = named(data.mode === "grid" ? "tileName" : "rowName", item)
        const count = named(data.mode === "grid" ? "tileCount" : "rowCount", item)
        compare(name.effectiveHorizontalAlignment, Text.AlignLeft)
        compare(count.effectiveHorizontalAlignment, Text.AlignLeft)
    }

    // ---- opening and closing a series

    function test_open_from_tile_data() {
        return [
            { tag: "click", how: "click" },
            { tag: "return", how: Qt.Key_Return },
            { tag: "space", how: Qt.Key_Space },
        ]
    }
    function test_open_from_tile(data) {
        localBrowser()
        localSeries.seriesView.season = 2 // shown last time; opening starts at all seasons
        const tile = tileOf("s:100")
        if (data.how === "click") {
            mouseClick(tile)
        } else {
            tile.forceActiveFocus()
            keyClick(data.how)
        }
        const view = localSeries.seriesView
        compare(view.key, "s:100")
        compare(view.season, -2)
        verify(browser.inSeries)
        const page = named("seriesPage")
        verify(page.visible)
        verify(!named("seriesGrid").visible)
        verify(page.activeFocus)
        // Its Backspace works at once.
        keyClick(Qt.Key_Backspace)
        compare(view.key, "")
        verify(!browser.inSeries)
        verify(named("seriesGrid").visible)
        verify(!page.visible)
    }

    function test_show_series_at_season() {
        localBrowser()
        browser.showSeries("s:100", 2)
        compare(localSeries.seriesView.season, 2)
        compare(named("seriesTitle").text, "Season 2 · 1")
        compare(browser.savedContentY, -1)
        // A season the series lacks falls back to all seasons.
        browser.showSeries("s:200", 7)
        compare(localSeries.seriesView.key, "s:200")
        compare(localSeries.seriesView.season, -2)
        browser.showSeries("", -2)
        verify(!browser.inSeries)
    }

    function test_local_open_marks_nothing_seen() {
        localBrowser()
        browser.openSeries("s:100")
        compare(sourceManager.calls.length, 0)
        compare(Object.keys(browser.newAtOpen).length, 0)
    }

    function test_box_open_marks_new_seen() {
        fixture.setBox(boxHost, [
            boxRow("a1", "Alpha", { seriesId: 1, isSeries: true, isNew: true, season: 1, title: "Bread" }),
            boxRow("a2", "Alpha", { seriesId: 1, isSeries: true, isNew: true, season: 2, title: "Bread" }),
            boxRow("a3", "Alpha", { seriesId: 1, isSeries: true, isNew: true, season: 2, title: "Soup" }),
            boxRow("a4", "Alpha", { seriesId: 1, isSeries: true, isNew: false, season: 2, title: "Bread" }),
            boxRow("z1", "Zeta", { seriesId: 9, isSeries: true, isNew: true }),
        ])
        remoteRecordingsFilter.filterText = "bread" // hides a3 from the grid
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        compare(named("tileNewBadge", tileOf("s:1")).text, "2 NEW")
        browser.openSeries("s:1")
        compare(sourceManager.calls.length, 1)
        compare(sourceManager.calls[0].host, boxHost)
        compare(sourceManager.calls[0].ids.slice().sort(), ["a1", "a2", "a3"])
        compare(Object.keys(browser.newAtOpen).sort(), ["a1", "a2", "a3"])
        verify(Object.values(browser.newAtOpen).every(v => v === true))
        // The group's count drops while the page shows.
        tryVerify(() => !named("tileNewBadge", tileOf("s:1")).visible)

        // The same key and season again (back from the player) changes nothing.
        const marks = browser.newAtOpen
        browser.showSeries("s:1", -2)
        verify(browser.newAtOpen === marks)
        compare(sourceManager.calls.length, 1)

        browser.back()
        compare(Object.keys(browser.newAtOpen).length, 0)
        remoteRecordingsFilter.filterText = ""
    }

    function test_box_open_without_new_still_calls_mark_seen() {
        fixture.setBox(boxHost, [ boxRow("c1", "Gamma", { seriesId: 3, isSeries: true }) ])
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        browser.openSeries("s:3")
        compare(sourceManager.calls.length, 1)
        compare(sourceManager.calls[0].ids, [])
        compare(Object.keys(browser.newAtOpen).length, 0)
    }

    // ---- where Back returns to

    function manyGroups(n) {
        const recs = []
        for (let i = 0; i < n; ++i) {
            const day = String(1 + (i % 28)).padStart(2, "0")
            const month = String(1 + Math.floor(i / 28)).padStart(2, "0")
            recs.push({ folder: "g" + i, name: "Show " + i, seriesId: 1000 + i, season: 1,
                        start: "2025-" + month + "-" + day + "T10:00:00Z" })
        }
        fixture.setLocal(recs)
        wait(0)
    }

    function test_back_restores_position_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "list", mode: "list" } ]
    }
    function test_back_restores_position(data) {
        settings.browseMode = data.mode
        manyGroups(60)
        makeBrowser({ series: localSeries })
        const f = browser.flickable
        f.contentY = 900
        compare(browser.contentY, 900)
        const key = delegates(f).find(d => d.y >= 900).groupKey
        browser.openSeries(key)
        compare(browser.savedContentY, 900)
        f.contentY = 0 // a regroup while the series showed brought the view to its top
        browser.back()
        compare(browser.savedContentY, -1)
        tryCompare(f, "contentY", 900)
    }

    function test_back_clamps_to_shorter_content() {
        manyGroups(60)
        makeBrowser({ series: localSeries })
        const f = browser.flickable
        f.contentY = f.contentHeight - f.height
        const far = f.contentY
        verify(far > 900)
        browser.openSeries("s:1000")
        manyGroups(30) // the library lost half its series meanwhile
        browser.back()
        wait(0)
        wait(0)
        verify(f.contentHeight - f.height < far)
        compare(f.contentY, Math.max(0, f.contentHeight - f.height))
    }

    function test_restored_series_leaves_position_to_shell() {
        manyGroups(60)
        makeBrowser({ series: localSeries })
        const f = browser.flickable
        f.contentY = 500
        browser.showSeries("s:1001", -2)
        compare(browser.savedContentY, -1)
        f.contentY = 300 // the shell's restore
        browser.back()
        wait(0)
        wait(0)
        compare(f.contentY, 300)
    }

    // ---- a series that is gone closes

    function test_close_if_gone() {
        fixture.setBox(boxHost, [ boxRow("a1", "Alpha", { seriesId: 1, isSeries: true }),
                                  boxRow("a2", "Alpha", { seriesId: 1, isSeries: true }),
                                  boxRow("b1", "Beta", { seriesId: 2, isSeries: true }) ])
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost, loading: true })
        browser.openSeries("s:1")
        verify(browser.inSeries)
        // While loading, an empty series stays open (another box's rows may still show).
        fixture.setBox(boxHost, [ boxRow("b1", "Beta", { seriesId: 2, isSeries: true }) ])
        wait(0)
        verify(browser.inSeries)
        browser.loading = false
        verify(!browser.inSeries)
        verify(named("seriesGrid").visible)
    }

    function test_delete_all_closes_when_emptied() {
        localBrowser()
        browser.openSeries("s:100")
        const page = named("seriesPage")
        page.confirmDeleteAll()
        named("deleteAllConfirm").answerYes()
        compare(deleteAllSpy.count, 1)
        // The owner deletes; the series' total drops to 0 and the page closes by itself.
        fixture.setLocal([{ folder: "m1", name: "Movie Night", start: "2025-12-01T20:00:00Z" }])
        tryVerify(() => !browser.inSeries)
    }

    // ---- the list: open rows

    function test_row_header_toggles_data() {
        return [
            { tag: "click", how: "click" },
            { tag: "return", how: Qt.Key_Return },
            { tag: "space", how: Qt.Key_Space },
        ]
    }
    function test_row_header_toggles(data) {
        settings.browseMode = "list"
        localBrowser()
        const act = () => {
            const header = named("groupHeader", rowOf("s:100"))
            if (data.how === "click") {
                mouseClick(header, 100, 32)
            } else {
                header.forceActiveFocus()
                keyClick(data.how)
            }
        }
        act()
        compare(browser.expanded, { "s:100": true })
        const rows = episodeRows(rowOf("s:100"))
        compare(rows.length, 2)
        compare(rows.map(r => r.rec.title), ["Fog", "Pilot"])
        verify(!browser.inSeries)
        act()
        compare(browser.expanded, {})
        compare(episodeRows(rowOf("s:100")).length, 0)
    }

    // A row opened at the bottom of the list scrolls into view: all of it when it fits, else
    // its header at the top.
    function test_opened_row_at_the_bottom_scrolls_into_view_data() {
        return [
            { tag: "fits", height: 400, how: "click" },
            { tag: "taller than the view", height: 200, how: "click" },
            { tag: "by keyboard", height: 400, how: Qt.Key_Return },
        ]
    }
    function test_opened_row_at_the_bottom_scrolls_into_view(data) {
        settings.browseMode = "list"
        localBrowser()
        browser.anchors.fill = undefined
        browser.width = stage.width
        browser.height = data.height
        const list = named("seriesList")
        waitForItemPolished(list)
        list.positionViewAtEnd()
        const last = delegates(list).reduce((a, b) => (b.index > a.index ? b : a))
        const header = named("groupHeader", last)
        if (data.how === "click") {
            mouseClick(header, 100, 32)
        } else {
            header.forceActiveFocus()
            keyClick(data.how)
        }
        verify(last.open)
        compare(episodeRows(last).length, 3)
        waitForItemPolished(last)
        waitForItemPolished(list)
        const top = last.y - list.contentY
        const bottom = top + last.height
        verify(top >= -0.5, "the header is in sight (" + top + ")")
        if (last.height <= list.height)
            verify(bottom <= list.height + 0.5, "the whole group is in sight (" + bottom + " of " + list.height + ")")
        else
            verify(Math.abs(top) < 0.5, "the header is at the top (" + top + ")")
    }

    function test_open_button_opens_series_without_toggling() {
        settings.browseMode = "list"
        localBrowser()
        mouseClick(named("openSeriesButton", rowOf("s:100")))
        verify(browser.inSeries)
        compare(localSeries.seriesView.key, "s:100")
        compare(browser.expanded, {})
    }

    function test_toggle_replaces_map() {
        localBrowser()
        const before = browser.expanded
        browser.toggle("s:1")
        verify(browser.expanded !== before)
        compare(before, {})
        const open = browser.expanded
        browser.toggle("s:2")
        verify(browser.expanded !== open)
        compare(open, { "s:1": true })
        compare(browser.expanded, { "s:1": true, "s:2": true })
    }

    function test_open_row_survives_search_and_mode_switch() {
        settings.browseMode = "list"
        localBrowser()
        browser.toggle("s:100")
        compare(episodeRows(rowOf("s:100")).length, 2)
        libraryFilter.filterText = "fog"
        wait(0)
        compare(episodeRows(rowOf("s:100")).map(r => r.rec.title), ["Fog"])
        libraryFilter.filterText = ""
        wait(0)
        compare(episodeRows(rowOf("s:100")).length, 2)
        browser.setGridMode(true)
        browser.setGridMode(false)
        wait(0)
        compare(browser.expanded, { "s:100": true })
        compare(episodeRows(rowOf("s:100")).length, 2)
    }

    // ---- scrolling and the current item

    function test_user_scroll_data() {
        return [ { tag: "grid", mode: "grid" }, { tag: "list", mode: "list" } ]
    }
    function test_user_scroll(data) {
        settings.browseMode = data.mode
        manyGroups(60)
        makeBrowser({ series: localSeries })
        browser.flickable.contentY = 200 // a restore by code is no user scroll
        compare(scrolledSpy.count, 0)
        // The wheel reaches the view through the browser and counts as the user's scrolling.
        mouseWheel(browser, 300, 300, 0, -120)
        tryVerify(() => scrolledSpy.count >= 1)
        const f = browser.flickable
        tryCompare(f, "moving", false)
        scrolledSpy.clear()
        mousePress(f, 300, 500)
        for (let step = 1; step <= 10; ++step)
            mouseMove(f, 300, 500 - step * 25, 16)
        mouseRelease(f, 300, 250)
        tryVerify(() => scrolledSpy.count >= 1)
    }

    function test_reset_current() {
        manyGroups(20)
        makeBrowser({ series: localSeries })
        const grid = named("seriesGrid")
        grid.currentIndex = 7
        browser.resetCurrent()
        compare(grid.currentIndex, 0)
        browser.setGridMode(false)
        const list = named("seriesList")
        list.currentIndex = 5
        browser.resetCurrent()
        compare(list.currentIndex, 0)
    }

    function test_series_page_gets_model_and_card() {
        localBrowser()
        browser.openSeries("s:100")
        const page = named("seriesPage")
        verify(page.model === localSeries.seriesView)
        verify(page.episodeCard === cardComponent)
        const cards = named("seriesCards", page)
        tryCompare(cards, "count", 2)
    }

    // Rows and cards get the live row object: a role that changes later reaches them without a
    // new assignment.
    function test_rows_and_cards_get_live_rows() {
        settings.browseMode = "list"
        fixture.setBox(boxHost, [ boxRow("a1", "Alpha", { seriesId: 1, isSeries: true, position: 10 }),
                                  boxRow("a2", "Alpha", { seriesId: 1, isSeries: true,
                                                          recordedAt: "2026-04-01T10:00:00Z" }) ])
        wait(0)
        makeBrowser({ series: boxSeries, seenHost: boxHost })
        browser.toggle("s:1")
        const row = episodeRows(rowOf("s:1")).find(r => r.rec.playId === "a1")
        verify(row)
        fixture.setBoxValue("a1", "position", 1200)
        compare(row.rec.position, 1200)

        browser.openSeries("s:1")
        const cards = named("seriesCards", named("seriesPage"))
        tryCompare(cards, "count", 2)
        waitForItemPolished(cards)
        const card = cards.itemAtIndex(0).item
        compare(card.rec.playId, "a1")
        fixture.setBoxValue("a1", "position", 1500)
        compare(card.rec.position, 1500)
    }
}
