import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The keyboard alone: Return and Enter press the focused control, every popup hands the
// keyboard to the button that answers it (the safe one for a question Undo cannot take back),
// the focus frame is the accent on every fill, and the window's modal flag stays set while
// any of several open popups is still open.
Item {
    id: root
    width: 1000
    height: 700

    Component { id: textComp; TextButton { text: "Close" } }
    Component { id: iconComp; IconButton { glyph: Glyphs.play } }
    Component { id: labeledComp; LabeledButton { text: "Download"; glyph: Glyphs.download } }
    Component { id: confirmComp; ConfirmPopup {} }
    Component { id: toastComp; Toast {} }
    Component { id: detailsComp; DetailsPopup { recordingName: "Owls" } }
    Component { id: genComp; PlaylistGenPopup { genState: "error"; errorText: "No space left." } }
    Component { id: resumeComp; ResumePopup { savedSeconds: 120 } }
    Component { id: helpComp; HelpPopup {} }
    Component { id: aboutComp; AboutPopup {} }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function init() {
            fixture.takeWarnings()
            resumeAnswers.clearCalls()
            clickSpy.clear()
        }
        function cleanup() {
            compare(mainWindow.modalOpen, false, "every popup closed again clears the modal flag")
            compare(fixture.takeWarnings(), [])
        }

        function test_returnAndEnterPressFocusedButton_data() {
            const rows = []
            for (const b of [{ name: "text", comp: textComp }, { name: "icon", comp: iconComp },
                             { name: "labeled", comp: labeledComp }]) {
                for (const k of [{ name: "Return", key: Qt.Key_Return },
                                 { name: "Enter", key: Qt.Key_Enter },
                                 { name: "Space", key: Qt.Key_Space }]) {
                    rows.push({ tag: b.name + ", " + k.name, comp: b.comp, key: k.key, enabled: true, clicks: 1 })
                }
                rows.push({ tag: b.name + " disabled, Return", comp: b.comp, key: Qt.Key_Return,
                            enabled: false, clicks: 0 })
            }
            return rows
        }
        function test_returnAndEnterPressFocusedButton(data) {
            const b = createTemporaryObject(data.comp, root, { x: 50, y: 50 })
            clickSpy.target = b
            b.forceActiveFocus(Qt.TabFocusReason)
            verify(b.activeFocus)
            b.enabled = data.enabled
            keyClick(data.key)
            compare(clickSpy.count, data.clicks)
        }

        // The frame is the theme's accent along the edge with a dark line inside, never the
        // style's highlight: it differs from every fill it sits on, the blue of a highlighted
        // button and the accent of the toast's Undo included.
        function test_focusFrameStandsOut_data() {
            return [
                { tag: "text", comp: textComp, highlighted: false },
                { tag: "text highlighted", comp: textComp, highlighted: true },
                { tag: "icon", comp: iconComp, highlighted: false },
                { tag: "labeled", comp: labeledComp, highlighted: false },
                { tag: "undo", comp: toastComp, highlighted: false },
            ]
        }
        function test_focusFrameStandsOut(data) {
            let b = createTemporaryObject(data.comp, root, { x: 50, y: 50 })
            if (data.comp === toastComp) {
                b.show("Deleted “Owls”.", true, false)
                b = findChild(b, "undoButton")
            }
            if (data.highlighted)
                b.highlighted = true
            const ring = findChild(b.background, "focusRing")
            verify(ring)
            verify(!ring.visible, "no frame without the keyboard focus")
            b.forceActiveFocus(Qt.TabFocusReason)
            verify(b.visualFocus)
            verify(ring.visible)
            compare(ring.border.width, Theme.focusWidth)
            compare(ring.border.color, Theme.accent)
            const inner = ring.children[0]
            compare(inner.border.color, Theme.bg)
            // The two tones differ from each other and at least one differs from the fill.
            verify(!Qt.colorEqual(ring.border.color, inner.border.color))
            verify(!Qt.colorEqual(ring.border.color, b.background.color)
                   || !Qt.colorEqual(inner.border.color, b.background.color))
            verify(!Qt.colorEqual(ring.border.color, "#005fb8"))
        }

        function openPopup(comp, props) {
            const p = createTemporaryObject(comp, root, props || {})
            verify(p)
            p.open()
            tryCompare(p, "opened", true)
            return p
        }

        // Each popup's focus on opening, and what Return on it does.
        function test_popupFocusAndReturn_data() {
            return [
                { tag: "details", comp: detailsComp, focus: "closeButton", calls: [] },
                { tag: "generation failed", comp: genComp, focus: "closeButton", calls: [] },
                { tag: "resume", comp: resumeComp, focus: "resumeButton", calls: ["confirmResume()"] },
                { tag: "help", comp: helpComp, focus: "closeButton", calls: [] },
                { tag: "about", comp: aboutComp, focus: "closeButton", calls: [] },
            ]
        }
        function test_popupFocusAndReturn(data) {
            const p = openPopup(data.comp, data.comp === resumeComp ? { resumeTarget: resumeAnswers } : {})
            const button = findChild(p.contentItem, data.focus)
            verify(button)
            tryVerify(function() { return button.activeFocus }, 1000, data.focus + " has the focus")
            verify(button.visualFocus, "and shows it")
            keyClick(Qt.Key_Return)
            tryCompare(p, "visible", false)
            compare(resumeAnswers.calls, data.calls)
        }

        // A question Undo cannot take back: the safe answer has the focus, so Return says no.
        function test_confirmReturnAnswersNo() {
            const p = createTemporaryObject(confirmComp, root)
            let ran = 0
            p.ask("Delete this recording permanently?", "", "Delete", function() { ++ran })
            tryCompare(p, "opened", true)
            const cancel = findChild(p.contentItem, "cancelButton")
            verify(cancel.activeFocus)
            verify(cancel.visualFocus)
            keyClick(Qt.Key_Return)
            tryCompare(p, "visible", false)
            compare(ran, 0)
        }

        // A generation that fails while its popup is open hands Close the keys then.
        function test_generationFailingWhileOpenFocusesClose() {
            const p = openPopup(genComp, { genState: "running" })
            const close = findChild(p.contentItem, "closeButton")
            verify(!close.activeFocus)
            p.genState = "error"
            tryVerify(function() { return close.activeFocus })
            keyClick(Qt.Key_Enter)
            tryCompare(p, "visible", false)
        }

        // Two popups of different kinds open; closing either one leaves the flag set until the
        // other closes too.
        function test_modalFlagCountsOpenPopups_data() {
            return [
                { tag: "confirm closes first", first: "confirm" },
                { tag: "details closes first", first: "details" },
            ]
        }
        function test_modalFlagCountsOpenPopups(data) {
            const details = openPopup(detailsComp)
            const confirm = createTemporaryObject(confirmComp, root)
            confirm.ask("Quit?", "", "Quit", null)
            tryCompare(confirm, "opened", true)
            compare(mainWindow.modalOpen, true)
            const order = data.first === "confirm" ? [confirm, details] : [details, confirm]
            order[0].close()
            tryCompare(order[0], "visible", false)
            compare(mainWindow.modalOpen, true, "the other popup is still open")
            order[1].close()
            tryCompare(order[1], "visible", false)
            compare(mainWindow.modalOpen, false)
        }

        // A popup destroyed while open lets go of the flag.
        function test_destroyedOpenPopupReleasesFlag() {
            const p = detailsComp.createObject(root)
            p.open()
            tryCompare(p, "opened", true)
            compare(mainWindow.modalOpen, true)
            p.destroy()
            tryCompare(mainWindow, "modalOpen", false)
        }
    }
}
