import QtQuick
import QtTest
import Ombrel 1.0

// The Remote screen over the real source manager and source list: which box is picked when the
// screen shows, the rows as the boxes change, and what "Open remote" hands the window.
Item {
    id: host
    width: 1000
    height: 700

    Component {
        id: screenComponent
        RemoteView {}
    }

    SignalSpy { id: addSpy; signalName: "addBoxRequested" }

    TestCase {
        id: tc
        name: "RemoteView"
        when: windowShown

        property var screen: null

        // Three remembered boxes, in this order.
        readonly property var boxes: [
            {host: "127.0.17.1", name: "Den", id: "a1a1a1a1a1a1"},
            {host: "127.0.17.2", name: "Attic", id: "b2b2b2b2b2b2"},
            {host: "127.0.17.3", name: "Garage", id: "c3c3c3c3c3c3"},
        ]

        function forgetAllBoxes() {
            for (let id = sourceManager.firstBoxId(); id !== ""; id = sourceManager.firstBoxId())
                sourceManager.removeBox(id)
        }

        // Adds `count` of the boxes above; returns their source ids.
        function addBoxes(count) {
            const ids = []
            for (let i = 0; i < count; ++i)
                ids.push(sourceManager.addBox(boxes[i].host, boxes[i].name, boxes[i].id, 2))
            return ids
        }

        function makeScreen(currentSourceId, shown) {
            screen = createTemporaryObject(screenComponent, host,
                                           {width: host.width, height: host.height,
                                            currentSourceId: currentSourceId, visible: shown})
            verify(screen)
            addSpy.target = screen
            addSpy.clear()
            return screen
        }

        // The visible row buttons, top to bottom.
        function rows() {
            const repeater = findChild(screen, "boxRows")
            const list = []
            for (let i = 0; i < repeater.count; ++i) {
                const row = repeater.itemAt(i)
                if (row.visible)
                    list.push(row)
            }
            return list
        }
        function rowFor(sourceId) {
            for (const row of rows())
                if (row.sourceId === sourceId)
                    return row
            return null
        }
        function pickedRows() {
            return rows().filter(r => r.picked).map(r => r.sourceId)
        }

        function named(name) {
            const found = findChild(screen, name)
            verify(found, "no item named " + name)
            return found
        }

        // Hides and shows the screen, as the shell does when another screen is picked and back.
        function reshow() {
            screen.visible = false
            screen.visible = true
        }

        function init() {
            forgetAllBoxes()
            mainWindow.clearCalls()
            bridge.set("currentMedia", "")
        }

        function cleanup() {
            if (screen)
                screen.destroy()
            screen = null
            forgetAllBoxes()
            wait(0)
            compare(fixture.takeWarnings(), [])
        }

        function test_noBoxes() {
            makeScreen("local", true)
            compare(screen.hasBoxes, false)
            compare(screen.pickedId, "")
            compare(named("description").text, "No Orvane added yet.")
            compare(rows().length, 0)
            const add = named("addBox")
            verify(add.visible)
            mouseClick(add)
            compare(addSpy.count, 1)

            // Without a box the remote starts without an address.
            mouseClick(named("openRemote"))
            compare(mainWindow.calls, ["launchRemote()"])

            // The first box remembered: the description changes and "Add Orvane" goes.
            addBoxes(1)
            compare(screen.hasBoxes, true)
            compare(named("description").text, "Pick the box to control, then open the remote in its own window.")
            verify(!add.visible)
            compare(rows().length, 1)

            forgetAllBoxes()
            verify(add.visible)
            compare(rows().length, 0)
        }

        function test_rowsFollowTheSourceList() {
            const ids = addBoxes(3)
            makeScreen("local", true)
            compare(rows().map(r => r.displayName), ["Den", "Attic", "Garage"])
            compare(rows().map(r => findChild(r, "address").text), ["127.0.17.1", "127.0.17.2", "127.0.17.3"])
            // This Computer's row is there but takes no room.
            const first = rows()[0]
            compare(first.mapToItem(named("description"), 0, 0).y, named("description").height + 8)

            sourceManager.renameBox(ids[1], "Upstairs")
            compare(rowFor(ids[1]).displayName, "Upstairs")
            sourceManager.removeBox(ids[0])
            compare(rows().map(r => r.sourceId), [ids[1], ids[2]])
        }

        // Where the pick lands when the screen shows: the tab in front when it is a box, else
        // the box whose list was loaded last while still remembered, else the first box.
        function test_preselect_data() {
            return [
                {tag: "box tab in front", current: 2, loaded: 1, picked: 2},
                {tag: "local tab, last loaded box", current: "local", loaded: 1, picked: 1},
                {tag: "add tab, last loaded box", current: "add", loaded: 2, picked: 2},
                {tag: "local tab, nothing loaded", current: "local", loaded: -1, picked: 0},
                {tag: "forgotten box tab, nothing loaded", current: "box:gone", loaded: -1, picked: 0},
                {tag: "empty tab", current: "", loaded: 2, picked: 2},
            ]
        }
        function test_preselect(data) {
            const ids = addBoxes(3)
            if (data.loaded >= 0)
                remoteRecordingsModel.load(boxes[data.loaded].host)
            const current = typeof data.current === "number" ? ids[data.current] : data.current
            makeScreen(current, true)
            compare(screen.pickedId, ids[data.picked])
            compare(pickedRows(), [ids[data.picked]])
        }

        function test_loadedBoxForgottenFallsBackToFirst() {
            const ids = addBoxes(3)
            remoteRecordingsModel.load(boxes[2].host)
            sourceManager.removeBox(ids[2])
            compare(remoteRecordingsModel.host, "")
            makeScreen("local", true)
            compare(screen.pickedId, ids[0])
        }

        function test_pickIsRecomputedWhenShownAgain() {
            const ids = addBoxes(3)
            makeScreen(ids[0], true)
            compare(screen.pickedId, ids[0])
            mouseClick(rowFor(ids[2]))
            compare(screen.pickedId, ids[2])
            compare(pickedRows(), [ids[2]])

            // Another screen and back: the pick follows the tab in front, not the click.
            reshow()
            compare(screen.pickedId, ids[0])

            // The tab changed while hidden.
            screen.visible = false
            screen.currentSourceId = ids[1]
            screen.visible = true
            compare(screen.pickedId, ids[1])

            // A tab change while the screen shows does not re-pick.
            screen.currentSourceId = ids[2]
            compare(screen.pickedId, ids[1])
        }

        function test_hiddenScreenDoesNotPick() {
            const ids = addBoxes(2)
            makeScreen(ids[1], false)
            compare(screen.pickedId, "")
            screen.visible = true
            compare(screen.pickedId, ids[1])
        }

        function test_openRemote() {
            const ids = addBoxes(3)
            makeScreen(ids[1], true)
            const open = named("openRemote")
            mouseClick(open)
            compare(mainWindow.calls, ["launchRemote(127.0.17.2)"])

            // The keyboard picks a row too.
            rowFor(ids[2]).forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(screen.pickedId, ids[2])
            mouseClick(open)
            compare(mainWindow.calls[1], "launchRemote(127.0.17.3)")

            // Moved by discovery: the address now, not the one remembered.
            sourceManager.addBox("127.0.17.33", "", boxes[2].id, -1)
            compare(findChild(rowFor(ids[2]), "address").text, "127.0.17.33")
            mouseClick(open)
            compare(mainWindow.calls[2], "launchRemote(127.0.17.33)")

            // The picked box forgotten while the screen shows: no row picked, no address.
            sourceManager.removeBox(ids[2])
            compare(pickedRows(), [])
            mouseClick(open)
            compare(mainWindow.calls[3], "launchRemote()")
        }

        function test_backToVideo() {
            makeScreen("local", true)
            const back = named("backToVideo")
            verify(!back.visible)
            bridge.set("currentMedia", "http://127.0.17.1/stream.m3u8")
            verify(back.visible)
            mouseClick(back)
            compare(mainWindow.calls, ["requestToggleLibrary()"])
        }

        function test_columnWidth_data() {
            return [
                {tag: "narrow", width: 500, column: 452},
                {tag: "wide", width: 1000, column: 560},
            ]
        }
        function test_columnWidth(data) {
            addBoxes(1)
            makeScreen("local", true)
            screen.width = data.width
            compare(rows()[0].width, data.column)
            compare(rows()[0].mapToItem(screen, 0, 0).x, 24)
        }

        // Runs last among the box tests that look at addresses: from here on the boxes poll.
        function test_zOfflineBoxCanBeOpened() {
            const ids = addBoxes(2)
            fixture.startPolling()
            makeScreen(ids[1], true)
            tryCompare(findChild(rowFor(ids[1]), "address"), "text", "127.0.17.2 · Offline", 5000)
            verify(rowFor(ids[1]).picked)
            mouseClick(named("openRemote"))
            compare(mainWindow.calls, ["launchRemote(127.0.17.2)"])
        }
    }
}
