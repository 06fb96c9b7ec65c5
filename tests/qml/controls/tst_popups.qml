import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The details, playlist-generation and resume popups: texts, sizes, close rules and the
// window's modal flag. The resume popup answers a stand-in with the targets' three invokables,
// which records the calls it receives.
Item {
    id: root
    width: 1000
    height: 700

    Component { id: detailsComp; DetailsPopup {} }
    Component { id: genComp; PlaylistGenPopup {} }
    Component { id: resumeComp; ResumePopup {} }

    TestCase {
        name: "PlayerPopups"
        when: windowShown

        function init() {
            fixture.takeWarnings()
            resumeAnswers.clearCalls()
            root.width = 1000
            root.height = 700
        }
        function cleanup() {
            compare(mainWindow.modalOpen, false, "every popup closed again clears the modal flag")
            compare(fixture.takeWarnings(), [])
        }

        function openPopup(comp, props) {
            const p = createTemporaryObject(comp, root, props || {})
            verify(p)
            p.open()
            tryCompare(p, "opened", true)
            compare(mainWindow.modalOpen, true)
            verify(p.activeFocus || p.contentItem.activeFocus || p.visible)
            return p
        }
        function closeAndCheck(p) {
            tryCompare(p, "visible", false)
            compare(mainWindow.modalOpen, false)
        }
        function child(p, name) {
            return findChild(p.contentItem, name)
        }
        function pressOutside() {
            mouseClick(root, 5, 5)
        }

        // Details

        function test_detailsTexts() {
            const p = openPopup(detailsComp, {
                recordingName: "Nature <b>Hour</b>", recordingTitle: "Owls",
                recordingSeasonEpisode: "S02E05", recordingChannel: "7.1 KQED",
                recordingDescription: "Night birds.", recordingPath: "/lib/rec1",
                recordingRecordedAt: new Date(2026, 2, 4, 21, 5),
                recordingAirDate: new Date(2019, 10, 2), recordingIsSeries: true })
            compare(child(p, "nameText").text, "Nature <b>Hour</b>")
            compare(child(p, "nameText").textFormat, Text.PlainText)
            compare(child(p, "recordedText").text, "Recorded: Wed, Mar 4, 2026 9:05 PM")
            compare(child(p, "airedText").text, "Originally aired: Nov 2, 2019")
            compare(child(p, "locationText").text, "Location: /lib/rec1")
            verify(child(p, "descriptionText").visible)
            mouseClick(child(p, "closeButton"))
            closeAndCheck(p)
        }

        function test_detailsDateLines_data() {
            return [
                { tag: "film", isSeries: false, air: new Date(2001, 0, 9), text: "Released: Jan 9, 2001" },
                { tag: "episode", isSeries: true, air: new Date(2001, 0, 9),
                  text: "Originally aired: Jan 9, 2001" },
                { tag: "null air date", isSeries: true, air: null, text: "" },
                { tag: "undefined air date", isSeries: false, air: undefined, text: "" },
            ]
        }
        function test_detailsDateLines(data) {
            const p = openPopup(detailsComp, { recordingName: "X", recordingIsSeries: data.isSeries,
                                               recordingAirDate: data.air })
            compare(child(p, "airedText").visible, data.text.length > 0)
            if (data.text.length > 0)
                compare(child(p, "airedText").text, data.text)
            verify(!child(p, "recordedText").visible, "no recording date given")
            p.close()
            closeAndCheck(p)
        }

        function test_detailsBoxRecordingHasNoLocation() {
            const p = openPopup(detailsComp, { recordingName: "X", recordingTitle: "" })
            verify(!child(p, "locationText").visible)
            verify(!child(p, "titleText").visible)
            verify(!child(p, "descriptionText").visible)
            keyClick(Qt.Key_Escape)
            closeAndCheck(p)
        }

        function test_detailsWidth_data() {
            return [
                { tag: "no poster", poster: "", w: 1000, width: 480 },
                { tag: "poster", poster: "qrc:/qml/images/Orvane_Splash.png", w: 1000, width: 560 },
                { tag: "narrow, no poster", poster: "", w: 400, width: 336 },
                { tag: "narrow, poster", poster: "qrc:/qml/images/Orvane_Splash.png", w: 400, width: 336 },
            ]
        }
        function test_detailsWidth(data) {
            root.width = data.w
            const p = openPopup(detailsComp, { recordingName: "X", recordingPosterUrl: data.poster })
            compare(p.hasPoster, data.poster.length > 0)
            compare(p.width, data.width)
            compare(child(p, "poster").visible, data.poster.length > 0)
            // Centred in the scene.
            fuzzyCompare(p.x + p.width / 2, root.width / 2, 1)
            pressOutside()
            closeAndCheck(p)
        }

        function test_heightCappedByWindow() {
            root.height = 300
            const p = openPopup(detailsComp, { recordingName: "X",
                                               recordingDescription: "word ".repeat(600) })
            tryCompare(p, "height", 300 - 64)
            p.close()
            closeAndCheck(p)
        }

        // Playlist generation

        function test_generationRunningCannotBeDismissed() {
            const p = openPopup(genComp, { recordingName: "Show", recordingTitle: "Pilot",
                                           pendingPath: "/lib/rec1" })
            compare(child(p, "headingText").text, "Generating playlists…")
            verify(!child(p, "closeButton").visible)
            verify(!child(p, "errorText").visible)
            compare(child(p, "nameText").text, "Show")
            compare(child(p, "titleText").text, "Pilot")
            // Both are handled as they come: a popup they closed would be closing now.
            keyClick(Qt.Key_Escape)
            pressOutside()
            verify(p.opened, "Esc and a press outside leave it while generating")
            compare(mainWindow.modalOpen, true)
            p.close()
            closeAndCheck(p)
        }

        function test_generationErrorCloses_data() {
            return [
                { tag: "close button", how: "button" },
                { tag: "escape", how: "escape" },
                { tag: "press outside", how: "outside" },
            ]
        }
        function test_generationErrorCloses(data) {
            const p = openPopup(genComp, { recordingName: "Show" })
            p.errorText = "Missing media file <video1>"
            p.genState = "error"
            compare(child(p, "headingText").text, "Generation failed")
            compare(child(p, "errorText").text, "Missing media file <video1>")
            compare(child(p, "errorText").textFormat, TextEdit.PlainText)
            verify(!child(p, "titleText").visible)
            if (data.how === "button")
                mouseClick(child(p, "closeButton"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                pressOutside()
            closeAndCheck(p)
        }

        // Resume

        function test_formatSeconds_data() {
            return [
                { tag: "negative", s: -1, text: "--:--" },
                { tag: "zero", s: 0, text: "0:00" },
                { tag: "65 s", s: 65, text: "1:05" },
                { tag: "3725 s", s: 3725, text: "1:02:05" },
            ]
        }
        function test_formatSeconds(data) {
            const p = createTemporaryObject(resumeComp, root)
            compare(p.formatSeconds(data.s), data.text)
        }

        function test_resumeTexts() {
            const p = openPopup(resumeComp, { recordingName: "Show", recordingTitle: "Pilot",
                                              savedSeconds: 3725, resumeTarget: resumeAnswers })
            compare(child(p, "resumeButton").text, "Resume from 1:02:05")
            compare(child(p, "savedText").text, "Saved at 1:02:05")
            verify(child(p, "resumeButton").highlighted)
            compare(child(p, "startOverButton").text, "Start from beginning")
            compare(p.width, 420)
            p.savedSeconds = 65
            compare(child(p, "resumeButton").text, "Resume from 1:05")
            compare(child(p, "savedText").text, "Saved at 1:05")
            mouseClick(child(p, "cancelButton"))
            closeAndCheck(p)
        }

        function test_resumeWithoutLookupShowsNoNameLines() {
            const p = openPopup(resumeComp, { savedSeconds: 30, resumeTarget: resumeAnswers })
            verify(!child(p, "nameText").visible)
            verify(!child(p, "titleText").visible)
            keyClick(Qt.Key_Escape)
            closeAndCheck(p)
        }

        function test_resumeOutcomes_data() {
            return [
                { tag: "resume", how: "resumeButton", calls: ["confirmResume()"] },
                { tag: "start over", how: "startOverButton", calls: ["startOver()"] },
                { tag: "cancel", how: "cancelButton", calls: ["cancelResume()"] },
                { tag: "escape", how: "escape", calls: ["cancelResume()"] },
                { tag: "press outside", how: "outside", calls: ["cancelResume()"] },
            ]
        }
        function test_resumeOutcomes(data) {
            const p = openPopup(resumeComp, { savedSeconds: 120, resumeTarget: resumeAnswers })
            if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "outside")
                pressOutside()
            else
                mouseClick(child(p, data.how))
            closeAndCheck(p)
            compare(resumeAnswers.calls, data.calls)
            compare(p.actionTaken, false, "reset for the next question")

            // Asked again, the same instance starts clean: a plain close cancels.
            resumeAnswers.clearCalls()
            p.open()
            tryCompare(p, "opened", true)
            keyClick(Qt.Key_Escape)
            closeAndCheck(p)
            compare(resumeAnswers.calls, ["cancelResume()"])
        }
    }
}
