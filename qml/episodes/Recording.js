.pragma library

// Formats one recording the same way everywhere: the length label, the line
// that names it, the name of its download or export job, the map for the
// Details popup, and a file URL shown as a path. Pure functions: no state,
// nothing read from any component or from the root context.

function fmtDuration(secs) {
    var s = Number(secs)
    if (secs === undefined || secs === null || isNaN(s) || !(s > 0))
        return ""
    // Under a minute the seconds show, never "0m".
    if (s < 59.5) {
        var seconds = Math.round(s)
        return seconds >= 1 ? seconds + " s" : "< 1 min"
    }
    var totalMinutes = Math.floor(s / 60 + 0.5)
    var hours = Math.floor(totalMinutes / 60)
    var minutes = totalMinutes - hours * 60
    if (hours >= 1)
        return hours + "h " + minutes + "m"
    return minutes + "m"
}

function _text(value) {
    return (value === undefined || value === null) ? "" : String(value)
}

function displayTitle(rec) {
    if (rec === undefined || rec === null)
        return ""
    var title = _text(rec.title)
    if (title.length > 0)
        return title
    var name = _text(rec.name)
    if (name.length > 0)
        return name
    return qsTr("(untitled)")
}

function jobLabel(rec) {
    if (rec === undefined || rec === null)
        return ""
    var title = _text(rec.title)
    var name = _text(rec.name)
    if (title.length > 0 && title !== name)
        return name + " \u00B7 " + title
    return name
}

function detailsOf(rec) {
    return {
        "name": rec.name,
        "title": rec.title,
        "seasonEpisode": rec.seasonEpisode,
        "channel": rec.channel,
        "description": rec.description,
        "path": rec.path,
        "recordedAt": rec.recordedAt,
        "airDate": rec.airDate,
        "isSeries": rec.isSeries,
        "posterUrl": rec.posterUrl
    }
}

function localPath(url) {
    var text = _text(url)
    var prefix = "file://"
    if (text.substring(0, prefix.length) !== prefix)
        return text
    var rest = text.substring(prefix.length)
    if (/^\/[A-Za-z]:/.test(rest))
        return rest.substring(1)
    return rest
}
