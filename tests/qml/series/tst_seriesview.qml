import QtQuick
import QtTest
import Ombrel 1.0

// The series page over the real page models: This Computer's over a temporary library, a device
// tab's over device rows.
TestCase {
    id: tc
    name: "SeriesView"
    width: 1000
    height: 700
    when: windowShown

    Item {
        id: stage
        parent: tc.parent
        width: 1000
        height: 700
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
        id: pageComponent
        SeriesView {
            anchors.fill: parent
            episodeCard: cardComponent
        }
    }

    SignalSpy { id: backSpy; signalName: "back" }
    SignalSpy { id: deleteSpy; signalName: "deleteAll" }

    property var page: null
    property var view: localSeries.seriesView

    // Harbor Lights: seasons 5, 2 (two) and 1, and one without a season. Kitchen Table: twelve
    // episodes over two seasons, three of season 1 titled with "Bread". Movie Night once, News Hour
    // three times without series id, Lone Show once with a series id.
    function harborLibrary() {
        const recs = [
            { folder: "h5", name: "Harbor Lights", title: "Storm", season: 5, episode: 1, seriesId: 100, start: "2026-03-05T20:00:00Z" },
            { folder: "h21", name: "Harbor Lights", title: "Fog", season: 2, episode: 1, seriesId: 100, start: "2026-02-01T20:00:00Z" },
            { folder: "h22", name: "Harbor Lights", title: "Tide", season: 2, episode: 2, seriesId: 100, start: "2026-02-08T20:00:00Z" },
            { folder: "h11", name: "Harbor Lights", title: "Pilot", season: 1, episode: 1, seriesId: 100, start: "2026-01-01T20:00:00Z" },
            { folder: "hx", name: "Harbor Lights", title: "Special", seriesId: 100, start: "2025-12-20T20:00:00Z" },
            { folder: "m1", name: "Movie Night", start: "2026-01-10T20:00:00Z" },
            { folder: "n1", name: "News Hour", start: "2026-01-11T18:00:00Z" },
            { folder: "n2", name: "News Hour", start: "2026-01-12T18:00:00Z" },
            { folder: "n3", name: "News Hour", start: "2026-01-13T18:00:00Z" },
            { folder: "l1", name: "Lone Show", title: "Only", seriesId: 300, start: "2026-01-14T18:00:00Z" },
            { folder: "o1", name: "Odd Ones", title: "A", seriesId: 400, start: "2026-01-15T18:00:00Z" },
            { folder: "o2", name: "Odd Ones", title: "B", seriesId: 400, start: "2026-01-16T18:00:00Z" },
        ]
        for (let i = 0; i < 12; ++i) {
            const season = i < 6 ? 1 : 2
            recs.push({ folder: "k" + i, name: "Kitchen Table",
                        title: (i === 0 || i === 2 || i === 4) ? "Bread no. " + i : "Soup no. " + i,
                        season: season, episode: i + 1, seriesId: 200,
                        start: "2026-04-" + (10 + i) + "T12:00:00Z" })
        }
        fixture.setLocal(recs)
    }

    function init() {
        libraryFilter.filterText = ""
        harborLibrary()
        view.key = ""
        view.season = -2
        page = createTemporaryObject(pageComponent, stage, { model: view })
        backSpy.target = page
        deleteSpy.target = page
        backSpy.clear()
        deleteSpy.clear()
    }

    function cleanup() {
        view.key = ""
        libraryFilter.filterText = ""
        compare(fixture.takeWarnings(), [])
    }

    function named(name, root) {
        const found = findChild(root || page, name)
        verify(found, "no item named " + name)
        return found
    }

    function seasonRows() {
        const list = named("seasonList")
        const rows = []
        for (let i = 0; i < list.children.length; ++i) {
            const row = list.children[i]
            if (row.seasonText !== undefined)
                rows.push(row)
        }
        return rows
    }

    // The row of a season by its name, once the column has laid out its rows.
    function seasonRow(text) {
        waitForItemPolished(named("seasonList"))
        const row = seasonRows().find(r => r.seasonText === text)
        verify(row, "no season row " + text)
        return row
    }

    function seasonTable() {
        return seasonRows().map(r => r.seasonText + " " + r.modelData.count)
    }

    function open(key, season) {
        view.season = season === undefined ? -2 : season
        view.key = key
        wait(0)
    }

    function test_seasons_in_model_order() {
        open("s:100")
        verify(named("seasonList").visible)
        compare(seasonTable(), ["All Episodes 5", "Season 1 1", "Season 2 2", "Season 5 1", "Other 1"])
        compare(named("seriesTitle").text, "All Episodes · 5")
        compare(named("seriesNameLine").text, "Harbor Lights (5)")
    }

    function test_groups_without_seasons_data() {
        return [
            { tag: "one film", key: "n:movie night", title: "Movie", seasons: false },
            { tag: "same title thrice", key: "n:news hour", title: "3 Recordings", seasons: false },
            { tag: "series of unnumbered episodes", key: "s:400", title: "All Episodes · 2", seasons: true,
              table: ["All Episodes 2", "Other 2"] },
        ]
    }
    function test_groups_without_seasons(data) {
        open(data.key)
        compare(named("seriesTitle").text, data.title)
        compare(page.isSeries, data.seasons)
        compare(named("seasonList").visible, data.seasons)
        if (data.table)
            compare(seasonTable(), data.table)
    }

    function test_pick_season_data() {
        return [
            { tag: "click", how: "click" },
            { tag: "return", how: Qt.Key_Return },
            { tag: "space", how: Qt.Key_Space },
        ]
    }
    function test_pick_season(data) {
        open("s:100")
        const cards = named("seriesCards")
        const season2 = seasonRow("Season 2")
        if (data.how === "click") {
            mouseClick(season2)
        } else {
            season2.forceActiveFocus()
            keyClick(data.how)
        }
        compare(view.season, 2)
        compare(view.count, 2)
        compare(named("seriesTitle").text, "Season 2 · 2")
        verify(season2.selected)
        compare(cards.contentY, cards.originY)
        compare(backSpy.count, 0)
    }

    function test_cards_get_rows_lazily() {
        const many = []
        for (let i = 0; i < 150; ++i)
            many.push({ folder: "b" + i, name: "Big Series", title: "Episode " + i, season: 1 + (i % 3),
                        episode: i, seriesId: 500, start: "2025-0" + (1 + i % 9) + "-1" + (i % 10) + "T10:00:00Z" })
        fixture.setLocal(many)
        open("s:500")
        const cards = named("seriesCards")
        tryVerify(() => cards.count === 150)
        const created = findCards(cards)
        verify(created.length > 0 && created.length < 60, "cards created: " + created.length)
        for (const c of created)
            verify(c.rec && c.rec.name === "Big Series")
        // Newest first: the first card is the newest recording.
        const first = cards.itemAtIndex(0).item
        compare(first.rec.recordedAt.getTime(), Math.max.apply(null, created.map(c => c.rec.recordedAt.getTime())))
    }

    function findCards(cards) {
        const out = []
        const items = cards.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].item && items[i].item.objectName === "testCard")
                out.push(items[i].item)
        }
        return out
    }

    function noteText() { return named("searchNoteText").text }

    function test_search_note_and_show_all() {
        libraryFilter.filterText = "  bread "
        open("s:200")
        verify(page.searchNarrows)
        verify(named("searchNote").visible)
        compare(noteText(), "3 of 12 episodes match “bread”")
        compare(named("searchNoteButton").text, "Show all")
        compare(seasonTable(), ["All Episodes 3", "Season 1 3"])
        compare(named("seriesCards").count, 3)

        mouseClick(named("searchNoteButton"))
        compare(noteText(), "All 12 episodes · 3 match “bread”")
        compare(named("searchNoteButton").text, "Show matches")
        compare(seasonTable(), ["All Episodes 12", "Season 1 6", "Season 2 6"])
        compare(named("seriesCards").count, 12)

        // Season 2 has no match: showing the matches again returns to All Episodes.
        mouseClick(seasonRow("Season 2"))
        compare(view.season, 2)
        mouseClick(named("searchNoteButton"))
        compare(view.season, -2)
        compare(named("seriesTitle").text, "All Episodes · 3")
        compare(named("searchNoteButton").text, "Show all")
    }

    function test_no_note_data() {
        return [
            { tag: "no search", text: "" },
            { tag: "every recording matches", text: "kitchen" },
            { tag: "no recording matches", text: "zebra" },
        ]
    }
    function test_no_note(data) {
        libraryFilter.filterText = data.text
        open("s:200")
        verify(!page.searchNarrows)
        verify(!named("searchNote").visible)
        compare(named("searchNote").height, 0)
        compare(named("seriesCards").count, 12)
    }

    function test_delete_all_visibility_data() {
        return [
            { tag: "one recording", key: "s:300", shown: false },
            { tag: "one film", key: "n:movie night", shown: false },
            { tag: "two recordings", key: "s:400", shown: true },
            { tag: "many", key: "s:100", shown: true },
        ]
    }
    function test_delete_all_visibility(data) {
        open(data.key)
        compare(named("deleteAllButton").visible, data.shown)
    }

    // The question counts the whole series, not the season shown nor the matches.
    function test_delete_all_question_counts_total() {
        libraryFilter.filterText = "bread"
        open("s:200", 1)
        mouseClick(named("deleteAllButton"))
        const popup = named("deleteAllConfirm")
        tryCompare(popup, "opened", true)
        compare(popup.title, "Delete all 12 recordings of Kitchen Table?")
        compare(popup.body, "")
        compare(popup.actionText, "Delete all")
        popup.answerYes()
        tryCompare(popup, "visible", false)
        compare(deleteSpy.count, 1)
    }

    function test_delete_all_declined_data() {
        return [ { tag: "cancel" }, { tag: "escape" } ]
    }
    function test_delete_all_declined(data) {
        open("s:100")
        page.confirmDeleteAll()
        const popup = named("deleteAllConfirm")
        tryCompare(popup, "opened", true)
        if (data.tag === "cancel") {
            const cancel = findButton(popup.contentItem, "Cancel")
            verify(cancel)
            mouseClick(cancel)
        } else {
            keyClick(Qt.Key_Escape)
        }
        tryCompare(popup, "visible", false)
        compare(deleteSpy.count, 0)
        compare(backSpy.count, 0)
        compare(view.key, "s:100")
    }

    function findButton(root, text) {
        if (!root)
            return null
        if (root.text === text && root.clicked !== undefined)
            return root
        for (let i = 0; i < root.children.length; ++i) {
            const f = findButton(root.children[i], text)
            if (f)
                return f
        }
        return null
    }

    function test_delete_all_body_on_device_data() {
        return [
            { tag: "two still recording", recording: 2, body: "2 still recording will be kept." },
            { tag: "none recording", recording: 0, body: "" },
        ]
    }
    function test_delete_all_body_on_device(data) {
        const rows = []
        for (let i = 0; i < 4; ++i)
            rows.push({ playId: "p" + i, name: "Live Show", title: "Part " + i, seriesId: 900, isSeries: true,
                        isRecording: i < data.recording, recordedAt: "2026-05-0" + (i + 1) + "T10:00:00Z" })
        fixture.setBox("127.0.15.9", rows)
        boxSeries.seriesView.key = "s:900"
        page.model = boxSeries.seriesView
        wait(0)
        page.confirmDeleteAll()
        const popup = named("deleteAllConfirm")
        compare(popup.title, "Delete all 4 recordings of Live Show?")
        compare(popup.body, data.body)
        popup.close()
        boxSeries.seriesView.key = ""
    }

    function test_back_keys_data() {
        return [
            { tag: "backspace", key: Qt.Key_Backspace, modifiers: Qt.NoModifier, back: true },
            { tag: "alt+left", key: Qt.Key_Left, modifiers: Qt.AltModifier, back: true },
            { tag: "alt+shift+left", key: Qt.Key_Left, modifiers: Qt.AltModifier | Qt.ShiftModifier, back: true },
            { tag: "plain left", key: Qt.Key_Left, modifiers: Qt.NoModifier, back: false },
            { tag: "escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier, back: false },
        ]
    }
    function test_back_keys(data) {
        open("s:100")
        page.forceActiveFocus()
        keyClick(data.key, data.modifiers)
        compare(backSpy.count, data.back ? 1 : 0)
        // From a focused season row as well.
        seasonRow("Season 5").forceActiveFocus()
        keyClick(data.key, data.modifiers)
        compare(backSpy.count, data.back ? 2 : 0)
    }

    function test_back_button() {
        open("s:100")
        mouseClick(named("seriesBackButton"))
        compare(backSpy.count, 1)
    }

    function test_without_model() {
        page.model = undefined
        wait(0)
        compare(named("seriesTitle").text, "")
        compare(named("seriesNameLine").text, "")
        verify(!named("deleteAllButton").visible)
        verify(!named("searchNote").visible)
        compare(seasonRows().length, 0)
        compare(named("seriesCards").count, 0)
    }

    function test_poster_covers_name() {
        fixture.setLocal([{ folder: "p1", name: "Painted Sky", seriesId: 600, season: 1, poster: true,
                            start: "2026-01-01T10:00:00Z" },
                          { folder: "p2", name: "Painted Sky", seriesId: 600, season: 1,
                            start: "2026-01-02T10:00:00Z" }])
        open("s:600")
        const poster = named("seriesPoster")
        tryCompare(poster, "status", Image.Ready, 5000)
        verify(poster.visible)
        verify(!named("seriesPosterName").visible)
        compare(named("seriesPosterBox").height, 174)
    }

    function test_poster_missing_shows_name() {
        open("s:100")
        verify(!named("seriesPoster").visible)
        const fallback = named("seriesPosterName")
        verify(fallback.visible)
        compare(fallback.text, "Harbor Lights")
    }
}
