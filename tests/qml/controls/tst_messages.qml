import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The confirmation popup and the toast: focus and the modal flag, when the yes action runs,
// and the toast's Undo, hold-back, hover and time-out rules.
Item {
    id: root
    width: 900
    height: 600

    Component { id: confirmComp; ConfirmPopup {} }
    Component {
        id: toastComp
        Toast {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.min(implicitWidth, parent.width - 48)
        }
    }

    SignalSpy { id: undoSpy; signalName: "undoRequested" }
    SignalSpy { id: runningSpy; signalName: "runningChanged" }

    TestCase {
        name: "Messages"
        when: windowShown

        property var toast: null

        function init() {
            fixture.takeWarnings()
            mouseMove(root, 1, 1)
            toast = createTemporaryObject(toastComp, root)
            undoSpy.target = toast
            undoSpy.clear()
            runningSpy.target = timer()
            runningSpy.clear()
        }
        function cleanup() {
            compare(mainWindow.modalOpen, false)
            compare(fixture.takeWarnings(), [])
        }

        function child(item, name) {
            return findChild(item, name)
        }
        function timer() {
            return findChild(toast, "hideTimer")
        }
        // The 8 s time-out, as the timer's own expiry.
        function expire() {
            verify(timer().running, "the time-out is armed")
            timer().triggered()
        }

        // Confirmation

        function test_confirmShowsAndFocusesCancel_data() {
            return [
                { tag: "with body", body: "That drive has no Trash, so this can't be undone." },
                { tag: "without body", body: "" },
            ]
        }
        function test_confirmShowsAndFocusesCancel(data) {
            const p = createTemporaryObject(confirmComp, root)
            p.ask("Delete this recording permanently?", data.body, "Delete", null)
            tryCompare(p, "opened", true)
            compare(mainWindow.modalOpen, true)
            compare(child(p.contentItem, "titleText").text, "Delete this recording permanently?")
            compare(child(p.contentItem, "bodyText").visible, data.body.length > 0)
            compare(child(p.contentItem, "actionButton").text, "Delete")
            compare(child(p.contentItem, "cancelButton").text, "Cancel")
            verify(child(p.contentItem, "cancelButton").activeFocus, "Cancel has the focus")
            // Activating the focused button of a fresh dialog answers no.
            keyClick(Qt.Key_Space)
            tryCompare(p, "visible", false)
            compare(mainWindow.modalOpen, false)
        }

        function test_confirmAnswers_data() {
            return [
                { tag: "yes", how: "action", ran: 1 },
                { tag: "cancel", how: "cancel", ran: 0 },
                { tag: "escape", how: "escape", ran: 0 },
                { tag: "press outside", how: "outside", ran: 0 },
            ]
        }
        function test_confirmAnswers(data) {
            const p = createTemporaryObject(confirmComp, root)
            let ran = 0
            let closedWhenRun = null
            let modalWhenRun = null
            p.ask("Quit and cancel 1 download?", "", "Quit", function() {
                ++ran
                closedWhenRun = !p.visible || !p.opened
                modalWhenRun = mainWindow.modalOpen
            })
            tryCompare(p, "opened", true)
            if (data.how === "action")
                mouseClick(child(p.contentItem, "actionButton"))
            else if (data.how === "cancel")
                mouseClick(child(p.contentItem, "cancelButton"))
            else if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(root, 5, 5)
            tryCompare(p, "visible", false)
            compare(ran, data.ran)
            if (data.ran) {
                verify(closedWhenRun, "the dialog closed before the action ran")
                compare(modalWhenRun, false)
            }
        }

        function test_confirmWithoutAction() {
            const p = createTemporaryObject(confirmComp, root)
            p.ask("Question?", "", "OK", null)
            tryCompare(p, "opened", true)
            mouseClick(child(p.contentItem, "actionButton"))
            tryCompare(p, "visible", false)
        }

        // Toast

        function test_toastLook() {
            verify(!toast.visible)
            toast.show("Deleted “Owls”.", true, false)
            verify(toast.visible)
            compare(toast.color, Theme.infoFill)
            verify(child(toast, "undoButton").visible)
            compare(child(toast, "undoButton").text, "Undo")
            compare(child(toast, "dismissButton").tooltip, "Dismiss")
            compare(child(toast, "messageText").textFormat, Text.PlainText)
            // The row's 30-high buttons make it 46; without them it would be 44.
            compare(toast.height, 46)
            toast.show("Could not delete.", false, true)
            compare(toast.color, Theme.errorFill)
            verify(!child(toast, "undoButton").visible)
        }

        function test_toastWrapsInNarrowWindow() {
            root.width = 300
            toast.notify("Exported “A long programme name” to /home/user/Movies/Orvane Exports/2026/December.", false)
            verify(toast.width <= 300 - 48)
            verify(toast.height > 44, "the text wraps and the toast grows")
            root.width = 900
        }

        function test_undoHidesThenSignals() {
            toast.show("Deleted “Owls”.", true, false)
            const b = child(toast, "undoButton")
            tryVerify(() => b.x > 0, 1000, "laid out")
            let visibleAtSignal = null
            toast.undoRequested.connect(() => visibleAtSignal = toast.visible)
            mouseClick(child(toast, "undoButton"))
            compare(undoSpy.count, 1)
            compare(visibleAtSignal, false, "hidden before undoRequested")
            verify(!toast.visible)
        }

        function test_noticeWaitsBehindUndo_data() {
            return [
                { tag: "time-out", end: "timeout", undo: 0 },
                { tag: "dismissed", end: "dismiss", undo: 0 },
                { tag: "undo pressed", end: "undo", undo: 1 },
            ]
        }
        function test_noticeWaitsBehindUndo(data) {
            toast.show("Deleted “Owls”.", true, false)
            toast.notify("Exporting “A” to /x…", false)
            compare(toast.text, "Deleted “Owls”.", "a notice never pushes out Undo")
            toast.notify("Could not export “B”.", true)
            compare(toast.text, "Deleted “Owls”.")
            compare(toast.waiting.text, "Could not export “B”.")
            if (data.end === "timeout")
                expire()
            else if (data.end === "dismiss")
                mouseClick(child(toast, "dismissButton"))
            else {
                const b = child(toast, "undoButton")
                tryVerify(() => b.x > 0, 1000, "laid out")
                mouseClick(b)
            }
            compare(undoSpy.count, data.undo)
            // Only the latest held notice shows, without Undo, on its own fill.
            compare(toast.text, "Could not export “B”.")
            compare(toast.canUndo, false)
            compare(toast.isError, true)
            compare(toast.waiting, null)
            verify(timer().running)
            expire()
            verify(!toast.visible)
        }

        function test_noticeWaitsBehindUndoWhileShellHidden() {
            // The shell holding the toast is hidden while a recording plays.
            const hiddenShell = createTemporaryQmlObject("import QtQuick; Item { visible: false }", root)
            const held = createTemporaryObject(toastComp, hiddenShell)
            held.show("Deleted “Owls”.", true, false)
            held.notify("Exporting “A” to /x…", false)
            compare(held.text, "Deleted “Owls”.", "a notice never pushes out Undo")
            compare(held.canUndo, true)
            compare(held.waiting.text, "Exporting “A” to /x…")
        }

        function test_newUndoReplacesNoticeAndKeepsHeldOne() {
            toast.notify("Exporting “A” to /x…", false)
            toast.show("Deleted 2 recordings.", true, false)
            compare(toast.text, "Deleted 2 recordings.", "a delete answer replaces a notice at once")
            toast.notify("Held", false)
            toast.show("Restored 2 recordings.", true, false)
            compare(toast.waiting.text, "Held", "a held notice stays held")
            expire()
            compare(toast.text, "Held")
        }

        function test_noticeShowsWhenNoUndo() {
            toast.notify("First", false)
            toast.notify("Second", true)
            compare(toast.text, "Second")
            compare(toast.isError, true)
            compare(toast.waiting, null)
        }

        function test_hideAfterEightSeconds() {
            toast.notify("Exported.", false)
            compare(timer().interval, 8000)
            verify(toast.visible)
            expire()
            verify(!toast.visible, "gone when the 8 s are up")
            verify(!timer().running)
        }

        // The keyboard on Undo holds the toast as the pointer does.
        function test_focusedUndoHolds() {
            toast.show("Deleted “Owls”.", true, false)
            verify(timer().running)
            const undo = child(toast, "undoButton")
            undo.forceActiveFocus(Qt.TabFocusReason)
            tryCompare(timer(), "running", false)
            verify(toast.visible, "held while Undo has the focus")
            undo.focus = false
            root.forceActiveFocus()
            tryCompare(timer(), "running", true)
            compare(timer().interval, 8000)
            keyClick(Qt.Key_Return)
            verify(toast.visible, "Return elsewhere does not undo")
            undo.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(undoSpy.count, 1, "Return on Undo undoes")
        }

        function test_hoverHoldsThenFreshEightSeconds() {
            toast.show("Deleted “Owls”.", true, false)
            verify(timer().running)
            mouseMove(toast, 20, toast.height / 2)
            tryCompare(timer(), "running", false)
            verify(toast.visible, "held under the pointer")
            const restarts = runningSpy.count
            mouseMove(root, 1, 1)
            // Stopped while the pointer was on it, so starting again counts a fresh 8 s.
            tryCompare(timer(), "running", true)
            compare(runningSpy.count, restarts + 1)
            compare(timer().interval, 8000)
            verify(toast.visible, "still there when the pointer leaves")
            expire()
            verify(!toast.visible)
        }
    }
}
