.pragma library

// The player's time text of a second count: "--:--" when negative (unknown), else "m:ss",
// or "h:mm:ss" from one hour on.
function clock(seconds) {
    if (seconds < 0)
        return "--:--"
    var s = Math.floor(seconds)
    var h = Math.floor(s / 3600)
    var m = Math.floor((s % 3600) / 60)
    var sec = s % 60
    var ss = (sec < 10 ? "0" : "") + sec
    if (h > 0)
        return h + ":" + (m < 10 ? "0" : "") + m + ":" + ss
    return m + ":" + ss
}
