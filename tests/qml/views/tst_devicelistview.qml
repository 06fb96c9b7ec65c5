import QtQuick
import QtTest

// The Add tab: its three bodies over a scripted discovery, the rows a user sees, adding from the
// list, and adding by address against simulated devices on 127.0.14.10 to 127.0.14.12.
Item {
    id: host
    width: 1000
    height: 700

    TestCase {
        id: testCase
        name: "DeviceListView"
        when: windowShown

        readonly property string denIp: "127.0.14.10"
        readonly property string closedIp: "127.0.14.11"
        readonly property string silentIp: "127.0.14.12"
        readonly property string addressHint: "Enter an IPv4 address, like 192.168.1.50."

        property var view: null

        SignalSpy { id: addedSpy; signalName: "boxAdded" }
        SignalSpy { id: probeSpy; target: sourceManager; signalName: "probeFinished" }

        function initTestCase() {
            verify(testEnv.startSim([
                { address: denIp, device_id: "a1b2c3d40e10", name: "Den", tuners: 2, recordings: [] },
                { address: closedIp, device_id: "a1b2c3d40e11", name: "Closed", share_library: false, faults: { not_shared: true }, recordings: [] },
            ]))
        }

        function init() {
            testEnv.forgetBoxes()
            discoveryService.reset()
            discoveryService.finish([])
            discoveryService.reset()
            bridge.set("currentMedia", "")
            mainWindow.textInputFocused = false
            testEnv.takeWarnings()
            const c = Qt.createComponent("qrc:/qml/Ombrel/DeviceListView.qml")
            compare(c.status, Component.Ready, c.errorString())
            view = createTemporaryObject(c, host, { width: 1000, height: 700 })
            verify(view)
            addedSpy.clear()
            addedSpy.target = view
        }

        function cleanup() {
            view = null
            compare(testEnv.takeWarnings(), [])
        }

        function child(name, parent) {
            const item = findChild(parent || view, name)
            verify(item, "no item " + name)
            return item
        }

        function bodies() {
            return ["searchingPanel", "nothingFoundPanel", "deviceList"].filter(n => child(n).visible)
        }

        function test_tunerLabel_data() {
            return [
                { tag: "0", n: 0, label: "Library Only" },
                { tag: "1", n: 1, label: "One Tuner" },
                { tag: "2", n: 2, label: "Two Tuners" },
                { tag: "3", n: 3, label: "3 Tuners" },
                { tag: "4", n: 4, label: "Four Tuners" },
                { tag: "8", n: 8, label: "8 Tuners" },
            ]
        }

        function test_tunerLabel(data) {
            compare(view.tunerLabel(data.n), data.label)
        }

        function test_header() {
            compare(child("identityLabel").text, "This app: " + deviceIdentity.deviceId)
            verify(!child("backButton").visible)
            bridge.set("currentMedia", "file:///tmp/x/master.m3u8")
            verify(child("backButton").visible)
            const before = mainWindow.toggleCalls
            mouseClick(child("backButton"))
            compare(mainWindow.toggleCalls, before + 1)
        }

        // Searching while the first sweep runs, then straight to the list or to Nothing found;
        // a later sweep keeps the rows on screen until it ends.
        function test_bodies() {
            compare(bodies(), ["nothingFoundPanel"])
            mouseClick(child("emptyRefreshButton"))
            compare(discoveryService.refreshCalls, 1)
            compare(bodies(), ["searchingPanel"])
            verify(child("scanBusy").visible)
            verify(!child("headerRefreshButton").enabled)
            discoveryService.finish([])
            compare(bodies(), ["nothingFoundPanel"])
            mouseClick(child("headerRefreshButton"))
            compare(discoveryService.refreshCalls, 2)
            discoveryService.finish([{ name: "Den", ip: denIp, id: "a1b2c3d40e10", tuners: 2 }])
            compare(bodies(), ["deviceList"])
            discoveryService.refresh()
            compare(bodies(), ["deviceList"])
            verify(!child("headerRefreshButton").enabled)
            verify(child("scanBusy").visible)
            discoveryService.finish([])
            compare(bodies(), ["nothingFoundPanel"])
        }

        function rowAt(i) {
            const list = child("deviceList")
            list.forceLayout()
            const row = list.itemAtIndex(i)
            verify(row, "no row " + i)
            return row
        }

        // Titles, second lines, tuner labels and status of named, unnamed and bare devices.
        function test_rows_data() {
            return [
                { tag: "unnamed", row: 0, primary: "127.0.14.30", ipShown: false, id: "ID a1b2-c3d4-0e30",
                  tuners: "Library Only", status: "Sharing its library", add: true, addEnabled: true },
                { tag: "no name or address", row: 1, primary: "a1b2-c3d4-0e31", ipShown: false, id: "ID a1b2-c3d4-0e31",
                  tuners: "3 Tuners", status: "Not sharing — turn on library sharing on the box", add: true, addEnabled: false },
                { tag: "named", row: 2, primary: "Den", ipShown: true, id: "ID a1b2-c3d4-0e10",
                  tuners: "Two Tuners", status: "Sharing its library", add: true, addEnabled: true },
            ]
        }

        function test_rows(data) {
            discoveryService.finish([
                { name: "Den", ip: denIp, id: "a1b2c3d40e10", tuners: 2, flags: 3 },
                { name: "", ip: "127.0.14.30", id: "a1b2c3d40e30", tuners: 0, flags: 1 },
                { name: "", ip: "", id: "a1b2c3d40e31", tuners: 3, flags: 0 },
            ])
            const row = rowAt(data.row)
            compare(child("primaryLabel", row).text, data.primary)
            compare(child("ipText", row).visible, data.ipShown)
            if (data.ipShown)
                compare(child("ipText", row).text, denIp)
            compare(child("idText", row).text, data.id)
            compare(child("tunerText", row).text, data.tuners)
            compare(child("statusText", row).text, data.status)
            compare(child("rowAddButton", row).visible, data.add)
            compare(child("rowAddButton", row).enabled, data.addEnabled)
            // A click on the row adds exactly when its Add would.
            mouseClick(child("rowArea", row))
            compare(addedSpy.count, data.addEnabled ? 1 : 0)
        }

        // Adding from the list remembers the box and opens it; the row then reads "Added" and a
        // click on it opens the same box again.
        function test_addFromList() {
            discoveryService.finish([{ name: "Den", ip: denIp, id: "a1b2c3d40e10", tuners: 2 }])
            let row = rowAt(0)
            mouseClick(child("rowAddButton", row))
            compare(addedSpy.count, 1)
            compare(addedSpy.signalArguments[0][0], "box:a1b2c3d40e10")
            compare(sourceManager.hostForId("box:a1b2c3d40e10"), denIp)
            compare(sourceManager.numTunersForId("box:a1b2c3d40e10"), 2)
            row = rowAt(0)
            tryCompare(child("statusText", row), "text", "Added")
            verify(!child("rowAddButton", row).visible)
            mouseClick(child("rowArea", row))
            compare(addedSpy.count, 2)
            compare(addedSpy.signalArguments[1][0], "box:a1b2c3d40e10")
        }

        // Keystrokes that would not leave a beginning of an IPv4 address are refused.
        function test_addressTyping_data() {
            return [
                { tag: "octet 256", keys: "256", text: "25" },
                { tag: "letter", keys: "1a", text: "1" },
                { tag: "two dots", keys: "1..", text: "1." },
                { tag: "fifth group", keys: "1.2.3.4.", text: "1.2.3.4", complete: true },
                { tag: "written 001", keys: "001", text: "0" },
                { tag: "leading zero", keys: "07.1", text: "0.1" },
                { tag: "leading zeros dropped while typing", keys: "192.168.001.07", text: "192.168.0.0", complete: true },
                { tag: "zero octets", keys: "10.0.0.1", text: "10.0.0.1", complete: true },
                { tag: "broadcast", keys: "255.255.255.255", text: "255.255.255.255" },
                { tag: "incomplete", keys: "192.168.1.", text: "192.168.1." },
                { tag: "complete", keys: "192.168.1.50", text: "192.168.1.50", complete: true },
            ]
        }

        // Text that arrives whole (set, pasted) enables Add exactly when the probe takes it; the
        // rule's full table runs against the source manager itself.
        function test_addButtonFollowsProbeRule_data() {
            return [
                { tag: "leading zeros", text: "192.168.001.07", complete: false },
                { tag: "two-digit leading zeros", text: "192.168.01.07", complete: false },
                { tag: "broadcast", text: "255.255.255.255", complete: false },
                { tag: "IPv6", text: "::1", complete: false },
                { tag: "plain", text: "192.168.1.7", complete: true },
            ]
        }
        function test_addButtonFollowsProbeRule(data) {
            child("ipField").text = data.text
            compare(view.ipComplete, data.complete)
            compare(child("ipAddButton").enabled, data.complete)
            compare(sourceManager.isProbeAddress(data.text), data.complete)
        }

        function test_addressTyping(data) {
            const field = child("ipField")
            field.forceActiveFocus()
            for (const k of data.keys)
                keyClick(k)
            compare(field.text, data.text)
            compare(view.ipComplete, data.complete === true)
            compare(child("ipAddButton").enabled, data.complete === true)
        }

        // Every outcome of adding by address as the line under the field shows it.
        function test_addByAddress_data() {
            return [
                { tag: "Enter on empty", keys: "", enter: true, message: addressHint },
                { tag: "Enter on partial", keys: "192.168.1.", enter: true, message: addressHint },
                { tag: "nobody answers", keys: silentIp, message: "No Orvane answered at " + silentIp },
                { tag: "not sharing", keys: closedIp, message: "That box isn't sharing its library",
                  log: "BoxSource: DVR_LIST error NOT_SHARED" },
                { tag: "added", keys: denIp, message: "", added: "box:a1b2c3d40e10" },
            ]
        }

        function test_addByAddress(data) {
            const field = child("ipField")
            field.forceActiveFocus()
            for (const k of data.keys)
                keyClick(k)
            probeSpy.clear()
            if (data.enter) {
                keyClick(Qt.Key_Return)
            } else {
                mouseClick(child("ipAddButton"))
                verify(sourceManager.probing)
                verify(!field.enabled)
                verify(!child("ipAddButton").enabled)
                verify(child("probeBusy").visible)
                probeSpy.wait(8000)
                verify(!sourceManager.probing)
            }
            compare(view.ipError, data.message)
            if (data.log)
                compare(testEnv.takeWarnings(), [data.log])
            compare(child("ipErrorLabel").visible, data.message.length > 0)
            compare(child("ipErrorLabel").text, data.message)
            if (data.added) {
                compare(addedSpy.count, 1)
                compare(addedSpy.signalArguments[0][0], data.added)
                compare(field.text, "")
            } else {
                compare(addedSpy.count, 0)
                compare(field.text, data.keys)
                // Editing takes the message away.
                field.forceActiveFocus()
                keyClick(Qt.Key_End)
                keyClick("1")
                compare(view.ipError, "")
            }
        }

        // The field holds the window's text-input flag while focused and never while hidden.
        function test_addressFocusGate() {
            const field = child("ipField")
            field.forceActiveFocus()
            verify(mainWindow.textInputFocused)
            view.visible = false
            verify(!field.activeFocus)
            verify(!mainWindow.textInputFocused)
            field.forceActiveFocus()
            verify(!mainWindow.textInputFocused)
            view.visible = true
        }
    }
}
