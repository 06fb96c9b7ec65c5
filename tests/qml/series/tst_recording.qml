import QtQuick
import QtTest
import "qrc:/qml/Ombrel/Recording.js" as Recording

TestCase {
    name: "Recording"

    function cleanup() {
        compare(fixture.takeWarnings(), [])
    }

    function test_fmtDuration_data() {
        return [
            { tag: "zero", secs: 0, text: "" },
            { tag: "negative", secs: -5, text: "" },
            { tag: "undefined", secs: undefined, text: "" },
            { tag: "null", secs: null, text: "" },
            { tag: "not a number", secs: "abc", text: "" },
            { tag: "NaN", secs: NaN, text: "" },
            { tag: "under a second", secs: 0.4, text: "< 1 min" },
            { tag: "a second", secs: 1, text: "1 s" },
            { tag: "29 s", secs: 29, text: "29 s" },
            { tag: "45 s", secs: 45, text: "45 s" },
            { tag: "59.4 s", secs: 59.4, text: "59 s" },
            { tag: "59.5 s rounds to a minute", secs: 59.5, text: "1m" },
            { tag: "90 s half up", secs: 90, text: "2m" },
            { tag: "45 min", secs: 2700, text: "45m" },
            { tag: "just under an hour", secs: 3570, text: "1h 0m" },
            { tag: "an hour", secs: 3600, text: "1h 0m" },
            { tag: "an hour and a half", secs: 5400, text: "1h 30m" },
            { tag: "just under two hours", secs: 7170, text: "2h 0m" },
            { tag: "59.48 min rounds down", secs: 3569, text: "59m" },
            { tag: "fractional seconds", secs: 89.9, text: "1m" },
            { tag: "long", secs: 36000 + 59 * 60, text: "10h 59m" },
        ]
    }
    function test_fmtDuration(data) {
        compare(Recording.fmtDuration(data.secs), data.text)
    }

    function test_displayTitle_data() {
        return [
            { tag: "no row", rec: undefined, text: "" },
            { tag: "null row", rec: null, text: "" },
            { tag: "title wins", rec: { title: "Pilot", name: "Harbor Lights" }, text: "Pilot" },
            { tag: "title equal to name", rec: { title: "News", name: "News" }, text: "News" },
            { tag: "name only", rec: { title: "", name: "Harbor Lights" }, text: "Harbor Lights" },
            { tag: "no title key", rec: { name: "Harbor Lights" }, text: "Harbor Lights" },
            { tag: "both empty", rec: { title: "", name: "" }, text: "(untitled)" },
            { tag: "neither key", rec: {}, text: "(untitled)" },
        ]
    }
    function test_displayTitle(data) {
        compare(Recording.displayTitle(data.rec), data.text)
    }

    function test_jobLabel_data() {
        return [
            { tag: "no row", rec: undefined, text: "" },
            { tag: "name and title", rec: { name: "Harbor Lights", title: "Pilot" },
              text: "Harbor Lights \u00B7 Pilot" },
            { tag: "title equals name", rec: { name: "News", title: "News" }, text: "News" },
            { tag: "title differs only in case", rec: { name: "News", title: "news" },
              text: "News \u00B7 news" },
            { tag: "no title", rec: { name: "Movie Night", title: "" }, text: "Movie Night" },
            { tag: "no title key", rec: { name: "Movie Night" }, text: "Movie Night" },
            { tag: "empty name with title", rec: { name: "", title: "Pilot" }, text: " \u00B7 Pilot" },
            { tag: "nothing", rec: { name: "", title: "" }, text: "" },
        ]
    }
    function test_jobLabel(data) {
        compare(Recording.jobLabel(data.rec), data.text)
    }

    readonly property var detailKeys: ["name", "title", "seasonEpisode", "channel", "description",
                                       "path", "recordedAt", "airDate", "isSeries", "posterUrl"]

    function test_detailsOf_data() {
        const when = new Date(Date.UTC(2026, 0, 5, 20, 0, 0))
        const aired = new Date(Date.UTC(2025, 11, 1))
        const full = { name: "Harbor Lights", title: "Pilot", seasonEpisode: "S1E2", channel: "7.1",
                       description: "First.", path: "/rec/Harbor Lights S1E2", recordedAt: when,
                       airDate: aired, isSeries: true, posterUrl: "file:///rec/poster.png",
                       position: 30, watched: false }
        const device = { name: "Harbor Lights", title: "Pilot", seasonEpisode: "S1E2", channel: "7.1",
                         description: "First.", recordedAt: when, airDate: aired, isSeries: true,
                         posterUrl: "http://127.0.15.2/poster/1", playId: "p1", isNew: true }
        return [
            { tag: "local recording", rec: full, path: "/rec/Harbor Lights S1E2" },
            { tag: "device recording has no path", rec: device, path: undefined },
            { tag: "bare row", rec: { name: "X" }, path: undefined },
        ]
    }
    function test_detailsOf(data) {
        const map = Recording.detailsOf(data.rec)
        compare(Object.keys(map), detailKeys)
        compare(map.path, data.path)
        for (const k of detailKeys)
            verify(map[k] === data.rec[k], k)
        verify(map !== data.rec)
    }

    function test_detailsOf_live_row() {
        // A row object as the views hand it: a delegate's model object of a real model.
        fixture.setLocal([{ folder: "Harbor S1E2", name: "Harbor Lights", title: "Pilot", season: 1,
                            episode: 2, seriesId: 4, start: "2026-01-05T20:00:00Z" }])
        const repeater = createTemporaryObject(rowsComponent, this)
        compare(repeater.count, 1)
        const map = Recording.detailsOf(repeater.itemAt(0).row)
        compare(Object.keys(map), detailKeys)
        compare(map.name, "Harbor Lights")
        compare(map.title, "Pilot")
        compare(map.isSeries, true)
        verify(String(map.path).endsWith("/Harbor S1E2"), map.path)
        compare(map.recordedAt.getTime(), Date.UTC(2026, 0, 5, 20, 0, 0))
    }

    Component {
        id: rowsComponent
        Repeater {
            model: libraryModel
            Item { required property var model; readonly property var row: model }
        }
    }

    function test_localPath_data() {
        return [
            { tag: "windows drive", url: "file:///D:/Exports", path: "D:/Exports" },
            { tag: "lower-case drive", url: "file:///c:/Exports", path: "c:/Exports" },
            { tag: "posix path", url: "file:///Users/user/Movies", path: "/Users/user/Movies" },
            { tag: "home path", url: "file:///home/user/Exports", path: "/home/user/Exports" },
            { tag: "not a file url", url: "http://127.0.15.2/x", path: "http://127.0.15.2/x" },
            { tag: "plain path", url: "/home/user", path: "/home/user" },
            { tag: "empty", url: "", path: "" },
            { tag: "spaces as the url shows them", url: "file:///home/user/Orvane%20Exports",
              path: "/home/user/Orvane%20Exports" },
            { tag: "percent sign escaped", url: "file:///home/user/100%25", path: "/home/user/100%25" },
            { tag: "non-ASCII", url: "file:///home/user/Aufnahmen-\u00E4\u00F6", path: "/home/user/Aufnahmen-\u00E4\u00F6" },
            { tag: "digit is no drive", url: "file:///1:/x", path: "/1:/x" },
        ]
    }
    function test_localPath(data) {
        compare(Recording.localPath(data.url), data.path)
    }

    // A URL value as the settings hand it over (QUrl from a local path), not only its text: the
    // text form shows spaces and letters as they are and keeps a percent sign escaped.
    function test_localPath_of_url_value_data() {
        return [
            { tag: "space", path: "/home/user/Orvane Exports", shown: "/home/user/Orvane Exports" },
            { tag: "percent", path: "/home/user/100% done", shown: "/home/user/100%25 done" },
            { tag: "non-ASCII", path: "/home/user/Vid\u00E9os", shown: "/home/user/Vid\u00E9os" },
            { tag: "drive path", path: "C:/Exports", shown: "C:/Exports" },
        ]
    }
    function test_localPath_of_url_value(data) {
        compare(Recording.localPath(fixture.fileUrl(data.path)), data.shown)
    }
}
