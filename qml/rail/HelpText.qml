import QtQuick
import QtQuick.Controls

// The program's help text: what each part of the window does, and the keys. One rich-text label,
// so that a wrapped bullet line stays indented under its own text.
Label {
    id: root

    property bool showIntro: true
    readonly property string intro: qsTr("<b>Ombrel</b> — watch, download and convert your Orvane recordings.")

    // A key name goes into the markup as text.
    function escaped(s) {
        return String(s === undefined || s === null ? "" : s)
            .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    readonly property string body: qsTr("<b>Getting around</b></p><ul style='margin-top:6px; margin-bottom:0; -qt-list-indent:1'>"
        + "<li style='margin-bottom:6px'><b>This Computer</b> (top tab): recordings on this computer, grouped by series. Switch between posters and a list at the top right. Click a poster (or › in the list) to open the series by season; <b>Back</b> (Alt+←) returns. In the list, click a series to show its episodes in place.</li>"
        + "<li style='margin-bottom:6px'><b>+ Add Orvane</b>: add a box that is sharing its library, from the list or by IP address. It gets a tab of its own, and Ombrel remembers it. Right-click a box's tab to rename or remove it.</li>"
        + "<li style='margin-bottom:6px'><b>NEW</b> marks what a box recorded since you last looked; a box's tab counts them. Opening the series, playing or downloading clears it. <b>✓ On this computer</b> marks recordings you already have. The chips next to the search show just the new ones, or just the ones not on this computer.</li>"
        + "<li style='margin-bottom:6px'><b>Download</b> (↓) copies a box's recording to this computer.</li>"
        + "<li style='margin-bottom:6px'><b>Delete</b> moves a recording to the box's Deleted list, or a local one to the %4. <b>Undo</b> in the message that follows brings it back. <b>Delete all</b>, in a series, asks first.</li>"
        + "<li style='margin-bottom:6px'><b>Export to .mp4</b> makes a file other apps and devices can play.</li>"
        + "<li style='margin-bottom:6px'><b>Activity</b> (top right) lists your downloads and exports: progress, the line waiting behind the one running, and anything that failed. Cancel from there, play a finished download, or show a finished export in its folder. Quitting with any still going asks first.</li>"
        + "<li style='margin-bottom:6px'><b>Remote</b> (left side) opens a remote control for a box, in its own window.</li>"
        + "<li style='margin-bottom:6px'><b>Settings</b> (left side): the recordings and export folders, and the export's video and audio format.</li>"
        + "<li style='margin-bottom:6px'>ATSC 3.0 recordings are hidden; <b>Settings ▸ Show ATSC 3.0 recordings</b> shows them. Most won't play in Ombrel, but you can export them.</li>"
        + "</ul>"
        + "<p style='margin-top:20px; margin-bottom:0'><b>Keyboard</b><br>Space: play / pause · ← →: back / forward 5 s · ↑ ↓: volume<br>M: mute · F: fullscreen · Esc: leave fullscreen, or show / hide the recordings<br>%3: search · %1: open a file · %2: quit · F1: help</p>"
        + "<p style='margin-top:20px; margin-bottom:0'>Playback keys don't work while a list is showing or you're typing in the search box.</p>")

    // %1 open, %2 quit, %3 find, %4 the trash, all in one pass so that no key name is read as a
    // placeholder.
    readonly property var keys: [escaped(shortcutText.open), escaped(shortcutText.quit), escaped(shortcutText.find),
                                 escaped(mainWindow.trashName)]

    text: (showIntro ? "<p style='margin:0'>" + intro + "</p><p style='margin-top:20px; margin-bottom:0'>"
                     : "<p style='margin:0'>")
          + body.replace(/%([1-4])/g, function (m, n) { return root.keys[n - 1] })

    color: Theme.text
    font.pixelSize: 13
    wrapMode: Text.WordWrap
    lineHeight: 1.15
    textFormat: Text.RichText
}
