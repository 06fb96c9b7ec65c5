import QtQuick
import QtTest

TestCase {
    id: tc
    name: "TarselWindow"
    when: windowShown

    readonly property string deviceIp: "127.0.5.40"
    property var win: null

    SignalSpy { id: toastRunning; signalName: "runningChanged" }

    function createWindow(host) {
        keySender.host = host
        keySender.deviceName = ""
        const component = Qt.createComponent("qrc:/qml/Tarsel/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const w = component.createObject(null)
        verify(w)
        w.requestActivate()
        tryVerify(() => w.active)
        return w
    }

    function init() {
        settings.lastDeviceIp = ""
        settings.lastDeviceName = ""
        discoveryService.reset()
        remoteDeviceModel.setDevices([])
        win = createWindow(deviceIp)
        keySender.clear()
    }

    function cleanup() {
        if (win)
            win.destroy()
        win = null
        wait(0)
    }

    function named(name) {
        const found = findChild(win, name)
        verify(found, "no item named " + name)
        return found
    }

    // The on-screen key that sends `keys` on a tap.
    // A hold's threshold timer: a key's own, or the keyboard seek's. Holds in these tests end
    // the threshold at once rather than waiting it out.
    function holdTimer(key) {
        const timer = key ? findChild(key, "holdTimer") : named("seekHoldTimer")
        verify(timer)
        return timer
    }
    function passThreshold(timer) {
        compare(timer.interval, 400)
        verify(timer.running, "the hold threshold runs")
        timer.stop()
        timer.triggered()
    }

    function remoteKey(keys) {
        const stack = [named("remoteBody")]
        while (stack.length > 0) {
            const item = stack.pop()
            if (item.keyCommand === keys && item.holdThresholdMs !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i)
                stack.push(item.children[i])
        }
        fail("no key sends " + keys)
    }

    function picker() { return named("picker") }

    function openPicker() {
        mouseClick(named("gear"))
        tryVerify(() => picker().opened)
    }

    // The delegate rows of the picker's list, in order.
    function deviceRows() {
        const list = named("deviceList")
        const rows = []
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (row.ip !== undefined)
                rows.push(row)
        }
        rows.sort((a, b) => a.y - b.y)
        return rows
    }

    function rowLines(row) {
        const lines = row.contentItem.children
        return [lines[0].text, lines[1].text]
    }

    function deactivateWindow() {
        tc.Window.window.requestActivate()
        tryVerify(() => !win.active)
    }

    // ---- on-screen keys

    function test_tap_data() {
        return [
            { tag: "On", keys: "ON" }, { tag: "Off", keys: "OFF" }, { tag: "power", keys: "POWER" },
            { tag: "mute", keys: "mute" }, { tag: "DVR", keys: "dvr" }, { tag: "Live TV", keys: "live" },
            { tag: "Record", keys: "record" }, { tag: "BA", keys: "ba" }, { tag: "Guide", keys: "guide" },
            { tag: "Info", keys: "info" }, { tag: "up", keys: "up" }, { tag: "down", keys: "down" },
            { tag: "left", keys: "left" }, { tag: "right", keys: "right" }, { tag: "OK", keys: "ok" },
            { tag: "Zap", keys: "zap" }, { tag: "Menu", keys: "menu" },
            { tag: "1", keys: "#1" }, { tag: "2", keys: "#2" }, { tag: "3", keys: "#3" },
            { tag: "4", keys: "#4" }, { tag: "5", keys: "#5" }, { tag: "6", keys: "#6" },
            { tag: "7", keys: "#7" }, { tag: "8", keys: "#8" }, { tag: "9", keys: "#9" },
            { tag: "0", keys: "#0" }, { tag: "dot", keys: "." }, { tag: "back", keys: "back" }
        ]
    }

    function test_tap(data) {
        const key = remoteKey(data.keys)
        mouseClick(key)
        compare(keySender.sent, [data.keys])
        const timer = findChild(key, "holdTimer")
        verify(!timer || !timer.running, "nothing more follows a tap")
        // A click never takes the keyboard focus from the remote area.
        verify(named("seekKeys").activeFocus)
    }

    function test_mouseHold_data() {
        return [
            { tag: "left tap", keys: "left", holdMs: 150, sent: ["left"] },
            { tag: "left hold", keys: "left", holdMs: 1000, sent: ["rew down", "rew up"] },
            { tag: "right tap", keys: "right", holdMs: 150, sent: ["right"] },
            { tag: "right hold", keys: "right", holdMs: 1000, sent: ["ff down", "ff up"] }
        ]
    }

    function test_mouseHold(data) {
        const key = remoteKey(data.keys)
        mousePress(key)
        verify(holdTimer(key).running)
        compare(keySender.sent, [])
        if (data.holdMs > 400) {
            passThreshold(holdTimer(key))
            compare(keySender.sent, [data.sent[0]])
            verify(key.showPressed)
        }
        mouseRelease(key)
        compare(keySender.sent, data.sent)
        tryVerify(() => !key.showPressed)
    }

    function test_mouseHoldEndsWherever_data() {
        return [
            { tag: "dragged off the key", how: "drag" },
            { tag: "window deactivated", how: "deactivate" }
        ]
    }

    function test_mouseHoldEndsWherever(data) {
        const key = remoteKey("left")
        mousePress(key)
        passThreshold(holdTimer(key))
        compare(keySender.sent, ["rew down"])
        if (data.how === "drag") {
            mouseMove(key, key.width + 60, key.height / 2)
            mouseRelease(key, key.width + 60, key.height / 2)
        } else {
            deactivateWindow()
            tryCompare(keySender, "sent", ["rew down", "rew up"])
            mouseRelease(key)
        }
        compare(keySender.sent, ["rew down", "rew up"])
    }

    function test_dpadRepeats() {
        const key = remoteKey("up")
        verify(key.autoRepeat)
        compare(key.autoRepeatInterval, 200)
        // Repeats at once and quickly here; the counts are what matters.
        key.autoRepeatDelay = 1
        key.autoRepeatInterval = 1
        mousePress(key)
        tryVerify(() => keySender.sent.length >= 3)
        mouseRelease(key)
        const sent = keySender.sent
        verify(sent.every(k => k === "up"), String(sent))
    }

    function test_ledFlashes() {
        const led = named("statusLed")
        const rest = Qt.color("#303030")
        verify(Qt.colorEqual(led.color, rest))
        keySender.acknowledge("up")
        verify(Qt.colorEqual(led.color, "#3ec46d"))
        tryVerify(() => Qt.colorEqual(led.color, rest), 1000)
        keySender.fail("up", "no response from Den")
        verify(Qt.colorEqual(led.color, "#e5484d"))
        // The flash's length is what is under test, and a QML timer runs on the wall clock
        // alone: these waits are the time between two outcomes, not a wait for something.
        wait(200)
        keySender.acknowledge("ok")
        wait(200)
        // 400 ms after the first outcome, 200 ms after the second: still lit.
        verify(Qt.colorEqual(led.color, "#3ec46d"))
        tryVerify(() => Qt.colorEqual(led.color, rest), 1000)
    }

    // ---- keyboard

    function test_shortcut_data() {
        const rows = [
            { tag: "Up", key: Qt.Key_Up, keys: "up" },
            { tag: "Down", key: Qt.Key_Down, keys: "down" },
            { tag: "Return", key: Qt.Key_Return, keys: "ok" },
            { tag: "Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, keys: "ok" },
            { tag: "dot", key: Qt.Key_Period, keys: "." },
            { tag: "keypad dot", key: Qt.Key_Period, modifiers: Qt.KeypadModifier, keys: "." },
            { tag: "Backspace", key: Qt.Key_Backspace, keys: "back" },
            { tag: "X", key: Qt.Key_X, keys: "back" },
            { tag: "G", key: Qt.Key_G, keys: "guide" },
            { tag: "I", key: Qt.Key_I, keys: "info" },
            { tag: "Z", key: Qt.Key_Z, keys: "zap" },
            { tag: "M", key: Qt.Key_M, keys: "menu" },
            { tag: "D", key: Qt.Key_D, keys: "dvr" },
            { tag: "L", key: Qt.Key_L, keys: "live" },
            { tag: "R", key: Qt.Key_R, keys: "record" },
            { tag: "B", key: Qt.Key_B, keys: "ba" },
            { tag: "P", key: Qt.Key_P, keys: "POWER" },
            { tag: "N", key: Qt.Key_N, keys: "ON" },
            { tag: "F", key: Qt.Key_F, keys: "OFF" },
            { tag: "V", key: Qt.Key_V, keys: "mute" }
        ]
        for (let d = 0; d <= 9; ++d) {
            rows.push({ tag: String(d), key: Qt.Key_0 + d, keys: "#" + d })
            rows.push({ tag: "keypad " + d, key: Qt.Key_0 + d, modifiers: Qt.KeypadModifier, keys: "#" + d })
        }
        return rows
    }

    function test_shortcut(data) {
        keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers)
        compare(keySender.sent, [data.keys])
    }

    function test_shortcutPulsesItsKey() {
        const key = remoteKey("up")
        keyClick(Qt.Key_Up)
        verify(key.pulsing)
        verify(key.showPressed)
        tryVerify(() => !key.pulsing, 500)
    }

    function test_keyboardSeek_data() {
        return [
            { tag: "left tap", key: Qt.Key_Left, holdMs: 150, sent: ["left"] },
            { tag: "left hold", key: Qt.Key_Left, holdMs: 1000, sent: ["rew down", "rew up"] },
            { tag: "right tap", key: Qt.Key_Right, holdMs: 150, sent: ["right"] },
            { tag: "right hold", key: Qt.Key_Right, holdMs: 1000, sent: ["ff down", "ff up"] }
        ]
    }

    function test_keyboardSeek(data) {
        const onScreen = remoteKey(data.key === Qt.Key_Left ? "left" : "right")
        keyPress(data.key)
        compare(keySender.sent, [])
        verify(holdTimer().running)
        if (data.holdMs > 400) {
            passThreshold(holdTimer())
            compare(keySender.sent, [data.sent[0]])
            // The on-screen arrow stays lit for the whole seek.
            verify(onScreen.externalHold)
        }
        keyRelease(data.key)
        // A release counts once its short grace has passed without a new press.
        tryCompare(keySender, "sent", data.sent)
        verify(!onScreen.externalHold)
    }

    // X repeats a held key as release/press pairs, flagged as repeats or not; a press of the
    // arrow already held is a repeat, and holding stays one seek.
    function test_keyboardAutoRepeat_data() {
        return [
            { tag: "repeats flagged", flagged: true, firstRepeatMs: 500 },
            { tag: "unflagged pairs of one timestamp", flagged: false, firstRepeatMs: 500 },
            { tag: "unflagged pairs before the hold threshold", flagged: false, firstRepeatMs: 250 }
        ]
    }

    function test_keyboardAutoRepeat(data) {
        let t = 100000
        keyEvents.send(win, true, Qt.Key_Left, false, t)
        // A held key is told from a tap by how long it is held, on the window's own clock and
        // timers: these waits are the key's pace, as X would send it, not a wait for something.
        wait(data.firstRepeatMs)
        for (let i = 0; i < 15; ++i) {
            t += 30
            keyEvents.send(win, false, Qt.Key_Left, data.flagged, t)
            keyEvents.send(win, true, Qt.Key_Left, data.flagged, t)
            wait(30)
        }
        keyEvents.send(win, false, Qt.Key_Left, false, t + 30)
        tryCompare(keySender, "sent", ["rew down", "rew up"])
        const grace = findChild(win, "releaseGrace")
        verify(!grace.running)
        compare(keySender.sent, ["rew down", "rew up"])
    }

    // A tap released and another key pressed within the grace keep their order.
    function test_tapThenShortcutKeepOrder() {
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_G)
        compare(keySender.sent, ["left", "guide"])
    }

    function test_otherArrowIgnoredWhileHeld() {
        keyPress(Qt.Key_Left)
        keyPress(Qt.Key_Right)
        keyRelease(Qt.Key_Right)
        compare(keySender.sent, [])
        keyRelease(Qt.Key_Left)
        tryCompare(keySender, "sent", ["left"])
    }

    function test_keyboardHoldAborts_data() {
        return [
            { tag: "deactivated before the threshold", how: "deactivate", holdMs: 150, sent: [] },
            { tag: "deactivated while seeking", how: "deactivate", holdMs: 600, sent: ["rew down", "rew up"] },
            { tag: "picker opened before the threshold", how: "picker", holdMs: 150, sent: [] },
            { tag: "picker opened while seeking", how: "picker", holdMs: 600, sent: ["rew down", "rew up"] }
        ]
    }

    function test_keyboardHoldAborts(data) {
        keyPress(Qt.Key_Left)
        if (data.holdMs > 400)
            passThreshold(holdTimer())
        if (data.how === "picker")
            openPicker()
        else
            deactivateWindow()
        compare(keySender.sent, data.sent)
        verify(!holdTimer().running, "the hold ended")
        keyRelease(Qt.Key_Left)
        compare(keySender.sent, data.sent)
    }

    function test_keysOffWhilePickerShows() {
        openPicker()
        keyClick(Qt.Key_G)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_P)
        keyPress(Qt.Key_Left)
        verify(!holdTimer().running, "no seek starts under the picker")
        keyRelease(Qt.Key_Left)
        compare(keySender.sent, [])
        mouseClick(named("cancelButton"))
        tryVerify(() => !picker().visible)
        // Focus is back on the remote without a click.
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_G)
        compare(keySender.sent, ["left", "guide"])
    }

    // ---- device bar and toast

    function test_deviceLabel() {
        const label = named("deviceLabel")
        compare(label.text, deviceIp)
        compare(label.textFormat, Text.PlainText)
        keySender.deviceName = "<b>Den</b>"
        compare(label.text, "<b>Den</b>")
        keySender.host = "127.0.5.44"
        compare(label.text, "127.0.5.44")
        verify(Qt.colorEqual(label.color, "#8a8a8a"))
        keySender.host = ""
        compare(label.text, "no device configured")
        verify(Qt.colorEqual(label.color, "#c98a2e"))
    }

    function test_pickerOpensAtStartOnlyWithoutDevice() {
        verify(!picker().visible)
        cleanup()
        win = createWindow("")
        tryVerify(() => picker().opened)
        compare(discoveryService.refreshCalls, 1)
    }

    function test_toast() {
        const toast = named("toast")
        verify(!toast.visible)
        // The reason alone, in words: the key's own text is no sentence.
        keySender.fail("up", "Den didn't answer.")
        compare(named("toastText").text, "Den didn't answer.")
        tryVerify(() => toast.visible && toast.opacity > 0.9)
        const timer = named("toastTimer")
        compare(timer.interval, 2500)
        verify(timer.running)
        toastRunning.target = timer
        toastRunning.clear()
        const starts = toastRunning.count
        keySender.fail("#5", "Den didn't understand that key.")
        compare(named("toastText").text, "Den didn't understand that key.")
        // The second failure starts the 2500 ms afresh.
        compare(toastRunning.count, starts + 2)
        verify(timer.running)
        verify(toast.visible)
        timer.stop()
        timer.triggered()
        tryVerify(() => !toast.visible, 1500)
    }

    // A window that reaches below the screen's free area still shows its failure message in
    // the part that can be seen.
    function test_toastInVisiblePart() {
        const screenBottom = win.screen.virtualY + win.screen.desktopAvailableHeight
        win.height = 560
        win.y = screenBottom - 300
        tryCompare(win, "y", screenBottom - 300)
        keySender.fail("up", "no response from Den")
        const toast = named("toast")
        tryVerify(() => toast.visible)
        const bottomOnScreen = win.y + toast.mapToItem(null, 0, toast.height).y
        verify(bottomOnScreen <= screenBottom, "toast ends at " + bottomOnScreen + ", screen at " + screenBottom)
        win.y = 0
        tryCompare(win, "hiddenBelow", 0)
        compare(toast.anchors.bottomMargin, 18)
    }

    // At the smallest window the toast wraps inside it, and the picker's texts, field and
    // buttons all fit.
    function test_smallestWindowReadsWhole() {
        win.width = 220
        win.height = 560
        tryVerify(() => win.width === 220 && win.height === 560)
        const toast = named("toast")
        const toastText = named("toastText")
        keySender.fail("guide", "Den didn't understand that key.")
        tryVerify(() => toast.visible)
        verify(toast.x >= 0 && toast.x + toast.width <= win.width, "toast " + toast.x + " " + toast.width)
        verify(toastText.lineCount > 1)
        verify(toastText.contentWidth <= toastText.width + 0.5)

        openPicker()
        const p = picker()
        verify(p.x >= 0 && p.x + p.width <= win.width, "picker " + p.x + " " + p.width)
        const title = named("pickerTitle")
        verify(!title.truncated)
        verify(title.contentWidth <= title.width + 0.5)
        const field = named("addressField")
        verify(field.width >= 100, "address field " + field.width)
        for (const name of ["refreshButton", "connectButton", "cancelButton"]) {
            const button = named(name)
            const at = button.mapToItem(p.contentItem, 0, 0)
            verify(at.x >= 0 && at.x + button.width <= p.availableWidth + 0.5, name)
            verify(!button.contentItem.truncated, name)
        }
    }

    function test_pickerFocusesTheAddressField() {
        openPicker()
        const field = named("addressField")
        verify(field.activeFocus)
        keyClick(Qt.Key_5)
        compare(field.text, deviceIp + "5")
    }

    function test_remoteFitsTheWindow_data() {
        return [
            { tag: "initial size", w: 340, h: 920 },
            { tag: "smallest size", w: 220, h: 560 },
            { tag: "wide", w: 900, h: 600 },
            { tag: "tall", w: 240, h: 1400 }
        ]
    }

    function test_remoteFitsTheWindow(data) {
        if (data.tag === "initial size") {
            compare(win.width, 340)
            compare(win.height, 920)
        }
        win.width = data.w
        win.height = data.h
        const area = named("seekKeys")
        tryVerify(() => area.width === data.w - 12)
        const body = named("remoteBody")
        const r = body.mapToItem(area, 0, 0, body.width, body.height)
        const inside = r.x > -0.5 && r.y > -0.5 && r.x + r.width < area.width + 0.5 && r.y + r.height < area.height + 0.5
        verify(inside, JSON.stringify(r))
        // Uniformly scaled to fill the tighter side, centred on the other.
        fuzzyCompare(r.width / r.height, 0.3, 0.001)
        verify(Math.abs(r.width - area.width) < 0.5 || Math.abs(r.height - area.height) < 0.5)
        fuzzyCompare(r.x + r.width / 2, area.width / 2, 0.5)
        fuzzyCompare(r.y + r.height / 2, area.height / 2, 0.5)
    }

    // ---- device picker

    function test_pickerChoosesListedDevice() {
        openPicker()
        compare(discoveryService.refreshCalls, 1)
        compare(named("deviceList").count, 0)
        discoveryService.finish([
            { name: "Den", ip: "127.0.5.41", tuners: 2 },
            { name: "", ip: "127.0.5.42", tuners: 0, id: "00112233aab0" },
            { name: "<i>attic</i>", ip: "127.0.5.45", tuners: 3 }
        ])
        tryVerify(() => deviceRows().length === 3)
        const rows = deviceRows()
        compare(JSON.stringify(rows.map(rowLines)), JSON.stringify([
            ["(unnamed)", "127.0.5.42  \u00b7  Library Only"],
            ["<i>attic</i>", "127.0.5.45  \u00b7  3 Tuners"],
            ["Den", "127.0.5.41  \u00b7  Two Tuners"]
        ]))
        compare(rows[1].contentItem.children[0].textFormat, Text.PlainText)
        mouseClick(rows[2])
        tryVerify(() => !picker().visible)
        compare(keySender.host, "127.0.5.41")
        compare(keySender.deviceName, "Den")
        compare(settings.lastDeviceIp, "127.0.5.41")
        compare(settings.lastDeviceName, "Den")
        compare(named("deviceLabel").text, "Den")
        keyClick(Qt.Key_Right)
        tryCompare(keySender, "sent", ["right"])
    }

    // A listed device chosen by keyboard alone: Tab reaches its row, which shows the focus,
    // and Return chooses it.
    function test_pickerChoosesListedDeviceByKeyboard() {
        openPicker()
        discoveryService.finish([{ name: "Den", ip: "127.0.5.41", tuners: 2 }])
        tryVerify(() => deviceRows().length === 1)
        const row = deviceRows()[0]
        row.forceActiveFocus(Qt.TabFocusReason)
        verify(row.visualFocus)
        compare(row.background.border.width, 2)
        keyClick(Qt.Key_Return)
        tryVerify(() => !picker().visible)
        compare(keySender.host, "127.0.5.41")
        compare(keySender.deviceName, "Den")
    }

    function test_pickerUnnamedDeviceShowsItsAddress() {
        keySender.deviceName = "Den"
        openPicker()
        discoveryService.finish([{ name: "", ip: "127.0.5.42", tuners: 1 }])
        tryVerify(() => deviceRows().length === 1)
        mouseClick(deviceRows()[0])
        tryVerify(() => !picker().visible)
        compare(keySender.deviceName, "")
        compare(settings.lastDeviceName, "")
        compare(named("deviceLabel").text, "127.0.5.42")
    }

    function test_pickerTypedAddress_data() {
        return [
            { tag: "Return", typed: "  127.0.5.43 ", how: "return", host: "127.0.5.43" },
            { tag: "Connect", typed: "127.0.5.43", how: "connect", host: "127.0.5.43" },
            { tag: "same address drops the name", typed: deviceIp, how: "connect", host: deviceIp },
            { tag: "address with leading zeros is refused", typed: "127.0.5.043", how: "return", host: null,
              refused: true },
            { tag: "host name is refused", typed: "localhost", how: "connect", host: null, refused: true },
            { tag: "part above 255 is refused", typed: "999.1.1.1", how: "return", host: null, refused: true },
            { tag: "blank Return does nothing", typed: "   ", how: "return", host: null }
        ]
    }

    function test_pickerTypedAddress(data) {
        settings.lastDeviceIp = deviceIp
        settings.lastDeviceName = "Den"
        keySender.deviceName = "Den"
        openPicker()
        const field = named("addressField")
        compare(field.text, deviceIp)
        field.forceActiveFocus()
        field.selectAll()
        field.remove(0, field.length)
        field.insert(0, data.typed)
        const refused = data.refused === true
        compare(named("connectButton").enabled, data.host !== null || refused)
        if (data.how === "return")
            keyClick(Qt.Key_Return)
        else
            mouseClick(named("connectButton"))
        const error = named("addressError")
        if (data.host === null) {
            // The press is handled as it comes: a picker it closed would be closing now.
            verify(picker().visible && picker().opened)
            compare(keySender.host, deviceIp)
            compare(keySender.deviceName, "Den")
            compare(settings.lastDeviceName, "Den")
            // A refused text stays in the field, with the reason under it until it is edited.
            compare(error.visible, refused)
            compare(field.text, data.typed)
            if (refused) {
                compare(error.text, "Not an IP address. Enter one like 192.168.1.50.")
                // Under the field once the picker has laid it out.
                tryVerify(() => error.y > field.y)
                verify(field.activeFocus)
                keyClick(Qt.Key_Backspace)
                verify(!error.visible)
            }
        } else {
            tryVerify(() => !picker().visible)
            compare(keySender.host, data.host)
            compare(keySender.deviceName, "")
            compare(settings.lastDeviceIp, data.host)
            compare(settings.lastDeviceName, "")
            compare(named("deviceLabel").text, data.host)
        }
        compare(keySender.sent, [])
    }

    function test_pickerCancelChangesNothing() {
        openPicker()
        const field = named("addressField")
        field.text = "127.0.5.46"
        mouseClick(named("cancelButton"))
        tryVerify(() => !picker().visible)
        compare(keySender.host, deviceIp)
        compare(settings.lastDeviceIp, "")
        // The first sweep ends; opening the picker again starts another.
        discoveryService.finish([])
        openPicker()
        compare(field.text, deviceIp)
        compare(discoveryService.refreshCalls, 2)
    }

    function test_pickerListStates() {
        openPicker()
        const list = named("deviceList")
        const refresh = named("refreshButton")
        const emptyText = () => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i].text !== undefined && list.children[i].visible)
                    return list.children[i]
            }
            return null
        }
        compare(list.height, 48)
        compare(emptyText().text, "scanning\u2026")
        verify(!refresh.enabled)
        discoveryService.finish([])
        compare(emptyText().text, "no devices found")
        verify(refresh.enabled)
        mouseClick(refresh)
        compare(discoveryService.refreshCalls, 2)
        const five = []
        for (let i = 0; i < 5; ++i)
            five.push({ name: "Box " + i, ip: "127.0.5." + (50 + i), tuners: 4, id: "00112233aa0" + i })
        discoveryService.finish(five)
        tryCompare(list, "height", 192)
        verify(list.contentHeight > list.height)
        verify(!emptyText())
        discoveryService.finish([five[0]])
        tryCompare(list, "height", 48)
    }
}
