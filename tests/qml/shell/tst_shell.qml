import QtQuick
import QtQuick.Window
import QtTest

// The root scene and the window shell as a user meets them, over the real core objects: a
// library of playable recordings, two simulated tuners, the real player and playlist generator.
// The streaming session is the stand-in whose state a test sets (fakeRemotePlayback).
TestCase {
    id: tc
    name: "Shell"
    width: 1200
    height: 700
    when: windowShown

    readonly property string hostA: "127.0.13.1"
    readonly property string hostB: "127.0.13.2"
    readonly property string idA: "box:e13a00000001"
    readonly property string idB: "box:e13b00000002"

    property var main: null
    property var shell: null
    property string libraryDir: ""
    property var recordings: []   // the playable local recordings, by name: "Harbor Lights", "Quiz Time"

    function initTestCase() {
        // Two tuners: A with a series of three episodes and a film, B with one programme.
        verify(fixture.makeRecording(fixture.root + "/driveA/Harbor1", ["--name", "Harbor Lights", "--season", "1", "--episode", "1", "--series-id", "501"]))
        verify(fixture.makeRecording(fixture.root + "/driveA/Harbor2", ["--name", "Harbor Lights", "--season", "1", "--episode", "2", "--series-id", "501"]))
        verify(fixture.makeRecording(fixture.root + "/driveA/Garden", ["--name", "Garden Hour"]))
        verify(fixture.makeRecording(fixture.root + "/driveB/Quiz", ["--name", "Quiz Time"]))
        verify(fixture.startSim([
            {"address": hostA, "drive": fixture.root + "/driveA", "device_id": "e13a00000001", "name": "Den", "tuners": 2},
            {"address": hostB, "drive": fixture.root + "/driveB", "device_id": "e13b00000002", "name": "Attic", "tuners": 4}
        ]))
        // The local library: one recording long enough to watch the bar fade, one with a saved
        // position that asks to resume (its stored length puts 120 s well before the end).
        libraryDir = fixture.root + "/library"
        verify(fixture.makeRecording(libraryDir + "/Long", ["--name", "Harbor Lights", "--title", "Storm", "--length", "12"]))
        verify(fixture.makeRecording(libraryDir + "/Saved", ["--name", "Quiz Time", "--position", "120", "--length", "3", "--state", "num_seconds=600"]))
        verify(fixture.makeRecording(libraryDir + "/Fresh", ["--name", "Garden Hour", "--length", "3"]))
        settings.libraryRoot = fixture.urlOf(libraryDir)
        tryCompare(libraryModel, "count", 3)
    }

    function cleanupTestCase() {
        fixture.stopSim()
    }

    // The scene in a window of its own, as the program shows it.
    Component {
        id: windowComponent
        Window {
            width: 1200
            height: 700
            visible: true
        }
    }

    function createMain() {
        const component = Qt.createComponent("qrc:/qml/Ombrel/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const win = createTemporaryObject(windowComponent, tc)
        verify(win)
        const m = createTemporaryObject(component, win.contentItem, {width: win.width, height: win.height})
        verify(m)
        win.requestActivate()
        tryVerify(function() { return win.active })
        return m
    }

    function init() {
        bridge.stop()
        tryCompare(bridge, "currentMedia", "")
        settings.lastSource = "local"
        while (sourceManager.firstBoxId() !== "")
            sourceManager.removeBox(sourceManager.firstBoxId())
        fakeRemotePlayback.setSession("", 0)
        fakeRemotePlayback.clearCalls()
        activity.markSeen()
        activity.clearFinished()
        fixture.takeWarnings()
        main = createMain()
        shell = findChild(main, "shell")
        verify(shell)
    }

    function cleanup() {
        bridge.stop()
        tryCompare(bridge, "currentMedia", "")
        compare(fixture.takeWarnings(), [], "no QML warnings")
        main = null
        shell = null
    }

    function addBoxes() {
        compare(sourceManager.addBox(hostA, "Den", "e13a00000001", 2), idA)
        compare(sourceManager.addBox(hostB, "Attic", "e13b00000002", 4), idB)
        // The header lays its new tabs out on the next polish.
        verify(fixture.polished(child("tabs")))
    }

    // The bar's idle time-out, which hides it 2500 ms after the last pointer activity.
    function idleTimer() {
        return child("idleTimer")
    }
    function expireIdle() {
        const timer = idleTimer()
        compare(timer.interval, 2500)
        verify(timer.running, "the idle time-out is armed")
        timer.triggered()
    }

    function child(name) {
        const item = findChild(main, name)
        verify(item, "found " + name)
        return item
    }

    // A popup is made the first time the scene needs it; a test that looks at one before it
    // opens asks its maker for it.
    function madePopup(name) {
        const maker = findChild(main, name + "Maker")
        verify(maker, "found " + name + "Maker")
        return maker.get()
    }

    function recordingPath(folder) { return libraryDir + "/" + folder }

    function playLocal(folder) {
        const rec = libraryModel.recordingForPath(recordingPath(folder))
        verify(rec.path !== undefined)
        child("localView").play(rec)
        if (!rec.hasPlaylist)
            tryCompare(madePopup("playlistGenPopup"), "opened", false, 20000)
        tryVerify(function() { return main.watching }, 10000)
        tryVerify(function() { return bridge.playing }, 10000)
    }

    // ---- tabs and screens ----

    function test_selectSource_data() {
        return [
            {tag: "a box", target: "box:e13a00000001", selected: "box:e13a00000001", stored: "box:e13a00000001", host: "127.0.13.1"},
            {tag: "a box that is gone falls back to This Computer", target: "box:000000000000", selected: "local", stored: "local", host: ""},
            {tag: "the Add tab is never remembered", target: "add", selected: "add", stored: "box:e13b00000002", host: ""},
            {tag: "This Computer", target: "local", selected: "local", stored: "local", host: ""}
        ]
    }

    function test_selectSource(data) {
        addBoxes()
        shell.selectSource(idB, true)
        shell.currentScreen = "settings"
        shell.selectSource(data.target, true)
        compare(shell.currentSourceId, data.selected)
        compare(shell.currentScreen, "recordings", "a tab always shows its recordings")
        compare(settings.lastSource, data.stored)
        compare(shell.currentHost, data.host)
        compare(child("localView").visible, data.selected === "local")
        compare(child("remoteView").visible, data.host !== "")
        compare(child("addView").visible, data.selected === "add")
        if (data.host !== "")
            compare(remoteRecordingsModel.host, data.host)
    }

    function test_startupSelectsTheLastTab_data() {
        return [
            {tag: "a remembered box loads at once", last: "box:e13b00000002", selected: "box:e13b00000002", host: "127.0.13.2"},
            {tag: "a box that no longer exists", last: "box:0123456789ab", selected: "local", host: ""}
        ]
    }

    function test_startupSelectsTheLastTab(data) {
        addBoxes()
        settings.lastSource = data.last
        const m = createMain()
        const s = findChild(m, "shell")
        compare(s.currentSourceId, data.selected)
        if (data.host !== "") {
            compare(remoteRecordingsModel.host, data.host)
            tryCompare(remoteRecordingsModel, "count", 1, 10000)
        }
    }

    function test_tabClicksAndTheirHeader() {
        addBoxes()
        const tabs = child("tabs")
        const tabA = findChild(tabs, "tab:" + idA)
        verify(tabA)
        mouseClick(tabA)
        compare(shell.currentSourceId, idA)
        verify(tabA.selected)
        compare(shell.currentName, "Den")
        compare(child("remoteView").boxName, "Den")
        compare(child("remoteView").tunerType, "Two Tuners")
        mouseClick(findChild(tabs, "tab:add"))
        compare(shell.currentSourceId, "add")
        mouseClick(findChild(tabs, "tab:local"))
        compare(shell.currentSourceId, "local")
        verify(findChild(tabs, "tab:local").selected)
        // This Computer never has a badge, and neither it nor the Add tab has a menu.
        compare(findChild(tabs, "tab:local").badgeCount, 0)
        const menu = findChild(tabs, "boxMenu")
        mouseClick(findChild(tabs, "tab:local"), 10, 10, Qt.RightButton)
        mouseClick(findChild(tabs, "tab:add"), 10, 10, Qt.RightButton)
        verify(!menu.visible)
        mouseClick(tabA, 10, 10, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(menu.sourceId, idA)
        compare(menu.displayName, "Den")
        // "Rename in Ombrel…" asks for the new name; "Remove" forgets the box at once.
        mouseClick(menu.itemAt(0))
        tryCompare(madePopup("renamePopup"), "opened", true)
        compare(madePopup("renamePopup").sourceId, idA)
        madePopup("renamePopup").close()
        tryCompare(madePopup("renamePopup"), "visible", false)
        mouseClick(tabA, 10, 10, Qt.RightButton)
        tryCompare(menu, "opened", true)
        mouseClick(menu.itemAt(1))
        tryCompare(menu, "visible", false)
        compare(sourceManager.hostForId(idA), "")
        compare(shell.currentSourceId, "local")
    }

    function test_appMenu_data() {
        return [
            {tag: "Open…", index: 0, action: "open"},
            {tag: "User Guide…", index: 2, action: "guide"},
            {tag: "About", index: 3, action: "about"},
            {tag: "Exit", index: 5, action: "exit"}
        ]
    }

    function test_appMenu(data) {
        const menu = child("appMenu")
        const more = child("moreButton")
        verify(more.visible)
        actionSpy.clear()
        actionSpy.target = menuActions[data.action]
        mouseClick(more)
        tryCompare(menu, "opened", true)
        verify(more.selected)
        compare(menu.itemAt(data.index).text, data.tag)
        mouseClick(menu.itemAt(data.index))
        // The action runs once the menu has gone, so a dialog it opens stands alone.
        tryCompare(menu, "visible", false)
        tryCompare(actionSpy, "count", 1)
        actionSpy.target = null
    }

    SignalSpy {
        id: actionSpy
        signalName: "triggered"
    }

    // The same menu by keyboard alone: Return on the focused button opens it, the arrows move
    // and Return runs the item.
    function test_appMenuByKeyboard() {
        const menu = child("appMenu")
        const more = child("moreButton")
        actionSpy.clear()
        actionSpy.target = menuActions.about
        more.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(menu, "opened", true)
        let steps = 0
        while (menu.currentIndex !== 3 && steps++ < 8)
            keyClick(Qt.Key_Down)
        compare(menu.currentIndex, 3)
        keyClick(Qt.Key_Return)
        tryCompare(menu, "visible", false)
        tryCompare(actionSpy, "count", 1)
        actionSpy.target = null
    }

    function test_offlineTabIsMutedWithoutBadge() {
        // Nothing answers at this address, so the box goes offline after its first pings.
        compare(sourceManager.addBox("127.0.13.9", "Garage", "e13c00000009", 1), "box:e13c00000009")
        const tab = findChild(child("tabs"), "tab:box:e13c00000009")
        verify(tab)
        tryCompare(tab, "note", "Offline", 15000)
        verify(tab.dimmed)
        compare(tab.badgeCount, 0)
        compare(String(tab.labelColor), "#a3a3a3")
        mouseClick(tab)
        compare(shell.currentSourceId, "box:e13c00000009", "an offline box can still be selected")
    }

    function test_railSwitchesScreens_data() {
        return [
            {tag: "settings", item: "rail:settings", screen: "settings", view: "settingsView"},
            {tag: "help", item: "rail:help", screen: "help", view: "helpView"},
            {tag: "recordings", item: "rail:recordings", screen: "recordings", view: "localView"}
        ]
    }

    function test_railSwitchesScreens(data) {
        const rail = child("rail")
        if (data.screen === "recordings")
            shell.currentScreen = "help"
        mouseClick(findChild(rail, data.item))
        compare(shell.currentScreen, data.screen)
        verify(findChild(rail, data.item).selected)
        const views = ["localView", "remoteView", "addView", "remoteScreen", "settingsView", "helpView"]
        // A rail screen not chosen yet has not been made.
        for (let i = 0; i < views.length; ++i) {
            const view = findChild(main, views[i])
            compare(view !== null && view.visible, views[i] === data.view, views[i])
        }
        // The tab stays selected under a rail screen; only a tab click brings its list back.
        compare(shell.currentSourceId, "local")
    }

    function test_railHidesWhatThisBuildLacks() {
        const rail = child("rail")
        // Live TV is reserved and the remote-control program does not lie beside the test.
        verify(!findChild(rail, "rail:liveTv").visible)
        compare(findChild(rail, "rail:remote").visible, mainWindow.remoteAvailable)
        verify(!mainWindow.remoteAvailable)
    }

    function test_showHelpAndAbout() {
        shell.showHelp(false)
        compare(shell.currentScreen, "help")
        verify(child("helpView").visible)
        shell.currentScreen = "recordings"
        shell.showHelp(true)
        compare(shell.currentScreen, "help")
    }

    function test_browseBoxRequest_data() {
        return [
            {tag: "the first box", boxes: true, selected: "box:e13a00000001"},
            {tag: "the Add tab when there is none", boxes: false, selected: "add"}
        ]
    }

    function test_browseBoxRequest(data) {
        if (data.boxes)
            addBoxes()
        child("localView").browseBoxRequested()
        compare(shell.currentSourceId, data.selected)
    }

    function test_remoteScreenAsksForTheAddTab() {
        shell.currentScreen = "remote"
        child("remoteScreen").addBoxRequested()
        compare(shell.currentSourceId, "add")
        compare(shell.currentScreen, "recordings")
    }

    function test_offlineScreenRetryAndRemove() {
        addBoxes()
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        tryVerify(function() { return !fixture.listing(idA) }, 5000)
        const lists = fixture.requestCount("DVR_LIST", hostA)
        child("remoteView").retryRequested()
        tryVerify(function() { return fixture.requestCount("DVR_LIST", hostA) > lists }, 5000)
        child("remoteView").removeRequested()
        compare(shell.currentSourceId, "local")
        compare(sourceManager.hostForId(idA), "")
    }

    // ---- per-box view state ----

    function test_boxViewStateKeptAcrossTabs() {
        addBoxes()
        const view = child("remoteView")
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        view.expanded = {"s:501": true}
        view.showSeries("s:501", 1)
        tryCompare(view, "seriesKey", "s:501")
        compare(view.season, 1)
        remoteRecordingsFilter.chip = 1

        // The same tab again reloads but keeps what the user set.
        const lists = fixture.requestCount("DVR_LIST", hostA)
        shell.selectSource(idA, true)
        tryVerify(function() { return fixture.requestCount("DVR_LIST", hostA) > lists }, 5000)
        compare(remoteRecordingsFilter.chip, 1)
        compare(view.seriesKey, "s:501")

        // Another box starts clean: no series, no open rows, the chip back on All.
        shell.selectSource(idB, true)
        compare(remoteRecordingsModel.host, hostB)
        compare(view.seriesKey, "")
        compare(JSON.stringify(view.expanded), "{}")
        compare(remoteRecordingsFilter.chip, 0)
        tryCompare(remoteRecordingsModel, "count", 1, 10000)

        // Back on A: its open rows and its series as they were left.
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        compare(JSON.stringify(view.expanded), JSON.stringify({"s:501": true}))
        tryCompare(view, "seriesKey", "s:501")
        compare(view.season, 1)
        compare(shell.boxState[idA].seriesKey, "s:501")
        compare(shell.boxState[idB].seriesKey, "")
    }

    function test_followsABoxThatMoved() {
        addBoxes()
        shell.selectSource(idA, true)
        compare(remoteRecordingsModel.host, hostA)
        // Discovery finds box A at a new address: the list is fetched from there, and the header
        // follows its new name and tuner count.
        fixture.discovered("e13a00000001", "127.0.13.3", "Den Upstairs", 4)
        tryCompare(shell, "currentHost", "127.0.13.3")
        compare(remoteRecordingsModel.host, "127.0.13.3")
        compare(shell.currentName, "Den Upstairs")
        compare(child("remoteView").tunerType, "Four Tuners")
        compare(shell.currentSourceId, idA, "the tab stays")
    }

    function test_returnFromThePlayerDoesNotReload() {
        addBoxes()
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        tryVerify(function() { return !fixture.listing(idA) }, 5000)
        const lists = fixture.requestCount("DVR_LIST", hostA)
        shell.selectSource(idA, false)
        // A reload would have started its listing as the source was selected.
        verify(!fixture.listing(idA))
        compare(fixture.requestCount("DVR_LIST", hostA), lists)
    }

    function test_removeBox_data() {
        return [
            {tag: "the selected box gives way to This Computer", remove: "box:e13a00000001", selected: "local"},
            {tag: "another box leaves the tab alone", remove: "box:e13b00000002", selected: "box:e13a00000001"}
        ]
    }

    function test_removeBox(data) {
        addBoxes()
        shell.selectSource(idB, true)
        shell.selectSource(idA, true)
        verify(shell.boxState[idB] !== undefined)
        shell.removeBox(data.remove)
        compare(shell.currentSourceId, data.selected)
        compare(sourceManager.hostForId(data.remove), "")
        compare(shell.boxState[data.remove], undefined)
    }

    function test_removingTheStreamingBoxStopsPlaybackFirst() {
        addBoxes()
        playLocal("Long")
        fakeRemotePlayback.setSession(hostB, 7)
        shell.removeBox(idA)
        verify(main.watching, "a stream from another box plays on")
        shell.removeBox(idB)
        tryCompare(main, "watching", false)
    }

    // ---- the header: streaming pill and activity ----

    function test_streamingPill() {
        addBoxes()
        const pill = child("streamingPill")
        verify(!pill.visible)
        fakeRemotePlayback.setSession(hostA, 3)
        verify(pill.visible)
        compare(child("streamingText").text, "Streaming from Den")
        sourceManager.renameBox(idA, "Living Room")
        tryCompare(child("streamingText"), "text", "Streaming from Living Room")
        playLocal("Long")
        mainWindow.requestToggleLibrary()
        verify(main.shellShown)
        mouseClick(child("disconnectButton"))
        tryCompare(main, "watching", false)
    }

    // Ends one export job in the activity list: outcome 0 done, 1 failed.
    function endExport(dir, outcome) {
        activity.exportAccepted(dir, "Harbor Lights", "/exports")
        activity.exportStarted(dir, "/exports")
        activity.exportEnded(dir, outcome, outcome === 0 ? "/exports/Harbor Lights.mp4" : "ffmpeg stopped")
    }

    function test_activityDot_data() {
        return [
            {tag: "a failure is red", outcome: 1, color: "#ff5a4f"},
            {tag: "a success is green", outcome: 0, color: "#3fbf6f"}
        ]
    }

    // Below 1100 px the drawer lies over the content, which keeps its width; wider it narrows it.
    function test_drawerOverlaysNarrowWindow_data() {
        return [
            {tag: "960 window", width: 960, overlays: true},
            {tag: "1099 window", width: 1099, overlays: true},
            {tag: "1100 window", width: 1100, overlays: false},
            {tag: "1280 window", width: 1280, overlays: false}
        ]
    }
    function test_drawerOverlaysNarrowWindow(data) {
        main.width = data.width
        const content = child("content")
        const drawer = child("drawer")
        const fullWidth = content.width
        mouseClick(child("activityButton"))
        verify(drawer.visible)
        compare(content.width, data.overlays ? fullWidth : fullWidth - drawer.width)
        verify(drawer.z > content.z, "the drawer is drawn above the content")
        compare(drawer.x + drawer.width, shell.width)
        child("drawer").closeRequested()
        compare(content.width, fullWidth)
    }

    function test_activityDot(data) {
        const dot = child("activityDot")
        verify(!dot.visible)
        endExport("/lib/dot1", data.outcome)
        verify(dot.visible)
        compare(String(dot.color), data.color)
        // Opening the drawer marks the outcomes seen, and narrows the content.
        const content = child("content")
        const fullWidth = content.width
        mouseClick(child("activityButton"))
        verify(shell.activityOpen)
        verify(child("drawer").visible)
        compare(activity.unseenOutcome, "")
        verify(!dot.visible)
        compare(content.width, fullWidth - 380)
        // An outcome that arrives while the drawer shows leaves no dot.
        endExport("/lib/dot2", data.outcome)
        compare(activity.unseenOutcome, "")
        verify(!dot.visible)
        // The drawer's own close button and the Activity button both close it.
        child("drawer").closeRequested()
        verify(!shell.activityOpen)
        compare(content.width, fullWidth)
        endExport("/lib/dot3", data.outcome)
        verify(dot.visible)
    }

    function test_activityBadgeCountsPendingJobs() {
        const button = child("activityButton")
        compare(button.badgeCount, 0)
        activity.exportAccepted("/lib/badge1", "A", "/exports")
        activity.exportAccepted("/lib/badge2", "B", "/exports")
        compare(button.badgeCount, 2)
        activity.exportEnded("/lib/badge1", 2, "")
        activity.exportEnded("/lib/badge2", 2, "")
        compare(button.badgeCount, 0)
    }

    // ---- rename ----

    function test_renamePopup() {
        addBoxes()
        const tabs = child("tabs")
        tabs.renameRequested(idA, "Den")
        const popup = madePopup("renamePopup")
        tryCompare(popup, "opened", true)
        const field = child("renameField")
        compare(field.text, "Den")
        tryCompare(field, "activeFocus", true)
        verify(mainWindow.textInputFocused)
        field.selectAll()
        keyClick(Qt.Key_K)
        keyClick(Qt.Key_I)
        keyClick(Qt.Key_Return)
        tryCompare(popup, "visible", false)
        compare(sourceManager.nameForId(idA), "ki")
        tryCompare(mainWindow, "textInputFocused", false)
        // An empty name gives the box its own name back.
        tabs.renameRequested(idA, "ki")
        tryCompare(popup, "opened", true)
        field.text = ""
        mouseClick(child("renameButton"))
        tryCompare(popup, "visible", false)
        compare(sourceManager.nameForId(idA), "Den")

        // Lowered over the video, the shell takes its rename question with it.
        playLocal("Long")
        mainWindow.requestToggleLibrary()
        tabs.renameRequested(idA, "Den")
        tryCompare(popup, "opened", true)
        mainWindow.requestToggleLibrary()
        verify(!main.shellShown)
        tryCompare(popup, "visible", false)
        compare(sourceManager.nameForId(idA), "Den")
        tryCompare(mainWindow, "textInputFocused", false)
    }

    // ---- toasts and the permanent-delete question ----

    function test_deleteAnswers_data() {
        return [
            {tag: "message with Undo", message: "Moved 1 recording to the Recycle Bin.", canUndo: true, isError: false, folders: 0, title: ""},
            {tag: "error without Undo", message: "Couldn't delete it.", canUndo: false, isError: true, folders: 0, title: ""},
            {tag: "message and one folder without a bin", message: "Moved 1 recording.", canUndo: true, isError: false, folders: 1, title: "Delete this recording permanently?"},
            {tag: "only folders without a bin", message: "", canUndo: false, isError: false, folders: 2, title: "Delete 2 recordings permanently?"}
        ]
    }

    function test_deleteAnswers(data) {
        const toast = child("toast")
        const popup = madePopup("permanentPopup")
        const folders = libraryFolders(["NoBinA", "NoBinB"].slice(0, data.folders))
        sourceManager.deleteFinished(data.message, data.canUndo, data.isError, folders)
        compare(toast.text, data.message)
        compare(toast.visible, data.message !== "")
        compare(toast.canUndo, data.canUndo)
        compare(toast.isError, data.isError)
        if (data.folders === 0) {
            verify(!popup.visible)
            return
        }
        tryCompare(popup, "opened", true)
        compare(popup.title, data.title)
        const trash = Qt.platform.os === "windows" ? "Recycle Bin" : "Trash"
        compare(popup.body, "That drive has no " + trash + ", so this can't be undone.")
        compare(popup.actionText, "Delete")
        popup.answerYes()
        tryCompare(popup, "visible", false)
        for (let i = 0; i < folders.length; ++i)
            verify(!fixture.exists(folders[i]), folders[i] + " deleted")
        // The manager's answer to the permanent delete replaces the toast.
        compare(toast.text, data.folders === 1 ? "Deleted 1 recording." : "Deleted 2 recordings.")
    }

    // Recording folders added to the library (metadata only), once the model has them.
    function libraryFolders(names) {
        const before = libraryModel.count
        const folders = []
        for (let i = 0; i < names.length; ++i) {
            verify(fixture.writeRecording(libraryDir + "/" + names[i], names[i]))
            folders.push(libraryDir + "/" + names[i])
        }
        if (names.length > 0) {
            libraryModel.refresh()
            tryCompare(libraryModel, "count", before + names.length)
        }
        return folders
    }

    function test_cancelledPermanentDeleteKeepsTheFolders() {
        const folders = libraryFolders(["Kept"])
        sourceManager.deleteFinished("", false, false, folders)
        const popup = madePopup("permanentPopup")
        tryCompare(popup, "opened", true)
        popup.close()
        tryCompare(popup, "visible", false)
        verify(fixture.exists(folders[0]))
        sourceManager.deletePermanently(folders)
        verify(!fixture.exists(folders[0]))
    }

    function test_undoAnswers_data() {
        return [
            {tag: "restored", ok: true, message: "Restored 1 recording.", canUndo: false},
            {tag: "failed is red", ok: false, message: "Couldn't restore the recording.", canUndo: false},
            {tag: "partly, Undo again", ok: true, message: "Restored 1 of 2.", canUndo: true}
        ]
    }

    function test_undoAnswers(data) {
        const toast = child("toast")
        sourceManager.undoFinished(data.ok, data.message, data.canUndo)
        compare(toast.text, data.message)
        compare(toast.canUndo, data.canUndo)
        compare(toast.isError, !data.ok)
    }

    function test_jobNotices_data() {
        return [
            {tag: "refused download", raise: function() { remoteDownload.error("That recording is already on this computer.") },
             text: "That recording is already on this computer.", isError: true},
            {tag: "refused export", raise: function() { transcoder.error("ffmpeg wasn't found.") },
             text: "ffmpeg wasn't found.", isError: true},
            {tag: "export starts", raise: function() { transcoder.started("/lib/A", "Harbor Lights", "/home/u/Exports", false) },
             text: "Exporting “Harbor Lights” to /home/u/Exports…", isError: false},
            {tag: "export falls back", raise: function() { transcoder.started("/lib/A", "Harbor Lights", "/home/u/Movies", true) },
             text: "Your export folder wasn't found, so “Harbor Lights” is exporting to /home/u/Movies.", isError: false},
            {tag: "a name holding a placeholder stays as it is", raise: function() { transcoder.started("/lib/A", "Take %2 Off", "/home/u/Exports", false) },
             text: "Exporting “Take %2 Off” to /home/u/Exports…", isError: false},
            {tag: "export done", raise: function() { transcoder.finishedOk("Quiz Time", "/home/u/Exports/Quiz Time.mp4") },
             text: "Exported “Quiz Time” to /home/u/Exports.", isError: false},
            {tag: "export done, backslashes", raise: function() { transcoder.finishedOk("Quiz", "C:\\Users\\u\\Exports\\Quiz.mp4") },
             text: "Exported “Quiz” to C:\\Users\\u\\Exports.", isError: false},
            {tag: "export done, mixed separators", raise: function() { transcoder.finishedOk("Quiz", "C:/Users/u\\Exports/Quiz.mp4") },
             text: "Exported “Quiz” to C:/Users/u\\Exports.", isError: false},
            {tag: "preferences not writable", raise: function() { settings.writeFailed("Your preferences can't be saved.") },
             text: "Your preferences can't be saved.", isError: true},
            {tag: "export fails after its start notice", raise: function() {
                transcoder.started("/lib/A", "Quiz", "/home/u/Exports", false)
                transcoder.jobEnded("/lib/A", 1, "Export of “Quiz” failed: No space left on device")
             },
             text: "Export of “Quiz” failed: No space left on device", isError: true},
            {tag: "a recording that can't be played, named by its folder", raise: function() {
                bridge.playbackFailed("file:///lib/Evening%20News/master.m3u8") },
             text: "Ombrel couldn't play “Evening News”: its files are missing or unreadable.", isError: true},
            {tag: "a file that can't be played", raise: function() { bridge.playbackFailed("file:///home/u/clip.ts") },
             text: "Ombrel couldn't play “clip.ts”: its files are missing or unreadable.", isError: true},
            {tag: "a stream that can't be played", raise: function() {
                bridge.playbackFailed("http://127.0.0.1:5004/hls/7/master.m3u8") },
             text: "Ombrel couldn't play the recording from the box. Check that the box is on and try again.", isError: true},
            {tag: "a position that couldn't be saved", raise: function() {
                recordingState.writeFailed("/lib/A", "Ombrel couldn't save where you stopped in “A”: the drive is full; free some space and play it again.") },
             text: "Ombrel couldn't save where you stopped in “A”: the drive is full; free some space and play it again.", isError: true}
        ]
    }

    function test_jobNotices(data) {
        const toast = child("toast")
        data.raise()
        compare(toast.text, data.text)
        compare(toast.isError, data.isError)
        verify(!toast.canUndo)
        // While an Undo toast shows, the notice waits behind it.
        sourceManager.deleteFinished("Moved 1 recording to the Recycle Bin.", true, false, [])
        data.raise()
        compare(toast.text, "Moved 1 recording to the Recycle Bin.")
        compare(toast.waiting.text, data.text)
    }

    function test_sessionStreamFailureLeftToSession() {
        // The streaming session tells the failure of its own stream in the box's name; the
        // shell adds no second notice.
        const toast = child("toast")
        const url = "http://127.0.0.1:5004/play/7/master.m3u8"
        toast.text = ""
        remotePlayback.setStreamMedia(url)
        bridge.playbackFailed(url)
        compare(toast.text, "")
        remotePlayback.reset()
    }

    function test_deleteAndUndoThroughTheToast() {
        // A real delete of a library recording: it goes to the trash, the toast offers Undo, and
        // Undo brings it back and shows the manager's answer.
        const folders = libraryFolders(["Undoable"])
        const toast = child("toast")
        const undone = undoSpy
        undone.clear()
        sourceManager.deleteRecordings("local", folders)
        tryCompare(toast, "canUndo", true, 5000)
        verify(!fixture.exists(folders[0]))
        const undo = findChild(toast, "undoButton")
        tryVerify(function() { return undo.width > 0 && toast.width >= toast.implicitWidth - 1 })
        waitForRendering(toast)
        mouseClick(undo)
        tryCompare(undone, "count", 1, 5000)
        compare(toast.text, undone.signalArguments[0][1])
        verify(undone.signalArguments[0][0], "restored")
        verify(fixture.exists(folders[0]))
        sourceManager.deletePermanently(folders)
    }

    SignalSpy {
        id: undoSpy
        target: sourceManager
        signalName: "undoFinished"
    }

    // ---- playing ----

    function test_generationThenPlay() {
        // A recording without playlists: the popup shows while they are made, then it plays from
        // the start, unpaused, with the shell down and the splash up until the first frame.
        const popup = madePopup("playlistGenPopup")
        const rec = libraryModel.recordingForPath(recordingPath("Fresh"))
        verify(!rec.hasPlaylist)
        child("localView").play(rec)
        verify(popup.opened || popup.visible)
        compare(popup.genState, "running")
        compare(popup.recordingName, "Garden Hour")
        compare(popup.pendingPath, recordingPath("Fresh"))
        // An export's generation of another folder leaves the popup alone.
        playlistGenerator.finished(true, recordingPath("Saved"), "")
        compare(popup.pendingPath, recordingPath("Fresh"))
        compare(popup.genState, "running")
        tryCompare(popup, "visible", false, 20000)
        verify(libraryModel.recordingForPath(recordingPath("Fresh")).hasPlaylist)
        tryVerify(function() { return main.watching }, 10000)
        verify(!main.shellShown)
        compare(main.playedFromSourceId, "local")
        tryVerify(function() { return bridge.playing }, 10000)
        tryCompare(main, "firstFrameSeen", true, 10000)
    }

    function test_generationFailure() {
        const broken = fixture.makeLibrary("brokenLib", ["Broken"])[0]
        const popup = madePopup("playlistGenPopup")
        shell.generationRequested(broken, fixture.urlOf(broken + "/master.m3u8"), {"name": "Broken"})
        compare(popup.genState, "running")
        tryCompare(popup, "genState", "error", 10000)
        verify(popup.errorText !== "")
        compare(popup.pendingPath, "")
        verify(popup.visible, "the failure waits for the user")
        verify(!main.watching)
        popup.close()
        tryCompare(popup, "visible", false)
        // Start-up's log line for a failed generation, and nothing else.
        const warnings = fixture.takeWarnings()
        compare(warnings.length, 1)
        verify(warnings[0].startsWith("PlaylistGenerator failed for " + broken + " : "), warnings[0])
    }

    function test_savedPositionAsksToResume() {
        const resume = madePopup("resumePopup")
        playLocalExpectResume()
        compare(resume.recordingName, "Quiz Time")
        compare(resume.savedSeconds, 120)
        compare(resume.resumeTarget, recordingState)
        verify(main.shellShown, "the shell stays up while the question is open")
        mouseClick(findChild(resume, "resumeButton"))
        tryVerify(function() { return main.watching }, 10000)
        verify(!main.shellShown)
    }

    function playLocalExpectResume() {
        const rec = libraryModel.recordingForPath(recordingPath("Saved"))
        child("localView").play(rec)
        tryCompare(madePopup("resumePopup"), "opened", true, 20000)
    }

    function test_finishedDownloadPlaysFromTheDrawer() {
        const rec = libraryModel.recordingForPath(recordingPath("Long"))
        verify(rec.path !== undefined)
        playlistFor("Long")
        child("drawer").playRequested(libraryModel.recordingForPath(recordingPath("Long")))
        tryVerify(function() { return main.watching }, 10000)
        compare(main.playedFromSourceId, "local")
    }

    function test_samePickAgainShowsTheSplash() {
        playLocal("Long")
        tryCompare(main, "firstFrameSeen", true, 10000)
        mainWindow.requestToggleLibrary()
        verify(main.shellShown)
        child("localView").play(libraryModel.recordingForPath(recordingPath("Long")))
        verify(!main.shellShown)
        compare(main.firstFrameSeen, false)
        compare(child("splash").opacity > 0 || child("splash").visible, true)
        tryCompare(main, "firstFrameSeen", true, 10000)
        tryCompare(child("splash"), "visible", false)
    }

    function test_boxStreamResumeAndPlay() {
        addBoxes()
        shell.selectSource(idB, true)
        const resume = madePopup("resumePopup")
        fakeRemotePlayback.resumeRequested("Quiz Time", "Finals", 300)
        tryCompare(resume, "opened", true)
        compare(resume.recordingTitle, "Finals")
        compare(resume.resumeTarget, fakeRemotePlayback)
        resume.close()
        tryCompare(resume, "visible", false)
        compare(fakeRemotePlayback.calls, ["cancelResume()"])

        // The stream is ready: the box's tab is remembered as the one to return to.
        shell.selectSource("local", true)
        shell.selectSource(idB, false)
        const url = fixture.urlOf(playlistFor("Long"))
        fakeRemotePlayback.playReady(url, 0)
        verify(!main.shellShown)
        compare(main.playedFromSourceId, idB)
        tryVerify(function() { return bridge.playing }, 10000)
        // At the end of the stream the shell is back on that box's tab, without a new list.
        shell.selectSource("local", false)
        tryVerify(function() { return !fixture.listing(idB) }, 5000)
        const lists = fixture.requestCount("DVR_LIST", hostB)
        bridge.playbackEnded()
        compare(shell.currentSourceId, idB)
        verify(!fixture.listing(idB)) // a new list would be on its way by now
        compare(fixture.requestCount("DVR_LIST", hostB), lists)
    }

    function test_streamErrorGoesToTheBoxBanner() {
        addBoxes()
        shell.selectSource(idA, true)
        fakeRemotePlayback.error("The box has no free tuner.")
        compare(shell.playError, "The box has no free tuner.")
        compare(child("remoteView").playError, "The box has no free tuner.")
        verify(main.shellShown)
        verify(!main.watching)
    }

    // The local recording's master playlist, made once.
    function playlistFor(folder) {
        const rec = libraryModel.recordingForPath(recordingPath(folder))
        if (!rec.hasPlaylist) {
            playlistGenerator.generate(recordingPath(folder))
            tryVerify(function() { return !playlistGenerator.busy }, 20000)
            libraryModel.markPlaylistGenerated(recordingPath(folder))
        }
        return recordingPath(folder) + "/master.m3u8"
    }

    // ---- the bar, the shell toggle and the window's requests ----

    function test_barHidesWhenIdleWhilePlaying() {
        playLocal("Long")
        const bar = child("bar")
        mainWindow.pointerActivity()
        verify(bar.visible)
        expireIdle()
        tryCompare(bar, "visible", false)
        verify(!mainWindow.blankCursor, "a window never hides the pointer")
        mainWindow.pointerActivity()
        verify(main.barVisible)
        tryCompare(bar, "opacity", 1)
        // Paused, the bar comes back and stays.
        bridge.pause()
        tryVerify(function() { return !bridge.playing }, 5000)
        verify(main.barVisible)
        idleTimer().triggered()
        verify(main.barVisible)
        verify(bar.visible)
    }

    function test_fullScreenFloatsTheBarAndHidesThePointer() {
        playLocal("Long")
        const bar = child("bar")
        compare(bar.height, 72)
        compare(bar.anchors.bottomMargin, 0)
        fixture.setFullScreen(true)
        tryCompare(main, "fullScreen", true)
        verify(bar.floating)
        compare(bar.height, 80)
        compare(bar.anchors.bottomMargin, 60)
        compare(bar.anchors.leftMargin, 40)
        compare(bar.anchors.rightMargin, 40)
        // Wider than 1400 + 80, the bar keeps to 1400 in the middle.
        main.width = 1800
        compare(bar.anchors.leftMargin, 200)
        compare(bar.width, 1400)
        mainWindow.pointerActivity()
        verify(!mainWindow.blankCursor)
        expireIdle()
        tryCompare(bar, "visible", false)
        verify(mainWindow.blankCursor, "the pointer goes with the bar")
        mainWindow.pointerActivity()
        verify(!mainWindow.blankCursor)
        // With the shell raised the pointer always shows.
        mainWindow.requestToggleLibrary()
        idleTimer().triggered()
        verify(!mainWindow.blankCursor)
        fixture.setFullScreen(false)
        fixture.hideWindow()
        tryCompare(main, "fullScreen", false)
        main.width = tc.width
    }

    function test_sidePanelKeepsTheBar() {
        playLocal("Long")
        mainWindow.requestToggleSettings()
        verify(main.settingsOpen)
        idleTimer().triggered()
        verify(main.barVisible)
        verify(child("bar").visible)
        mainWindow.requestToggleSettings()
        verify(!main.settingsOpen)
    }

    function test_shellToggle() {
        // Nothing loaded: Back and Esc change nothing.
        mainWindow.requestToggleLibrary()
        verify(main.shellShown)
        verify(main.shellVisible)
        verify(mainWindow.browsingList)

        playLocal("Long")
        verify(!mainWindow.browsingList)
        mainWindow.requestToggleSettings()
        // Raising the shell over a playing video pauses it and closes the side panel.
        mainWindow.requestToggleLibrary()
        verify(main.shellShown)
        verify(!main.settingsOpen)
        verify(mainWindow.browsingList)
        tryVerify(function() { return !bridge.playing }, 5000)
        // Lowering it again does not resume.
        mainWindow.requestToggleLibrary()
        verify(!main.shellShown)
        // A resume would show only once libvlc reports playing, and nothing comes when it rightly
        // does not: no condition marks the end of the wait.
        wait(500)
        verify(!bridge.playing)
    }

    function test_helpAndAboutRouting_data() {
        return [
            {tag: "help over the shell", watching: false, about: false},
            {tag: "help over the video", watching: true, about: false},
            {tag: "about over the shell", watching: false, about: true},
            {tag: "about over the video", watching: true, about: true}
        ]
    }

    function test_helpAndAboutRouting(data) {
        if (data.watching)
            playLocal("Long")
        const popup = madePopup(data.about ? "aboutPopup" : "helpPopup")
        if (data.about)
            mainWindow.aboutRequested()
        else
            mainWindow.helpRequested()
        if (data.watching) {
            tryCompare(popup, "opened", true)
            verify(!main.shellShown)
            verify(bridge.playing, "the video keeps playing")
            verify(mainWindow.modalOpen)
            popup.close()
            tryCompare(mainWindow, "modalOpen", false)
        } else {
            verify(!popup.visible)
            compare(shell.currentScreen, "help")
        }
    }

    function test_findRouting() {
        addBoxes()
        // On the Add tab: back to its recordings, nothing to focus.
        shell.selectSource("add", false)
        shell.currentScreen = "settings"
        mainWindow.findRequested()
        compare(shell.currentScreen, "recordings")
        compare(shell.currentSourceId, "add")
        verify(!mainWindow.textInputFocused)

        // Over a video: the shell comes up on the tab it was played from and its search has the focus.
        shell.selectSource("local", false)
        playLocal("Long")
        shell.selectSource(idA, false)
        mainWindow.findRequested()
        verify(main.shellShown)
        compare(shell.currentSourceId, "local")
        tryCompare(mainWindow, "textInputFocused", true)
        child("localView").clearSearch()
        child("localView").forceActiveFocus()
        tryCompare(mainWindow, "textInputFocused", false)

        // Played from a box: Find brings that box's tab back and focuses its search.
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        fakeRemotePlayback.playReady(fixture.urlOf(playlistFor("Long")), 0)
        compare(main.playedFromSourceId, idA)
        shell.selectSource("local", false)
        mainWindow.findRequested()
        verify(main.shellShown)
        compare(shell.currentSourceId, idA)
        tryCompare(mainWindow, "textInputFocused", true)
        child("remoteView").clearSearch()
    }

    function test_detailsFromTheBar() {
        playLocal("Long")
        const popup = madePopup("detailsPopup")
        child("bar").infoRequested()
        tryCompare(popup, "opened", true)
        compare(popup.recordingName, "Harbor Lights")
        compare(popup.recordingTitle, "Storm")
        compare(popup.recordingPath, recordingPath("Long"))
        popup.close()
        tryCompare(popup, "visible", false)

        // A stream's media is a temporary file no row knows: the box's row of the session is shown.
        addBoxes()
        shell.selectSource(idA, true)
        tryCompare(remoteRecordingsModel, "count", 3, 10000)
        const row = remoteRecordingsModel.recordingAt(0)
        fakeRemotePlayback.setSession(hostA, row.playId)
        child("bar").infoRequested()
        tryCompare(popup, "opened", true)
        compare(popup.recordingName, row.name)
        compare(popup.recordingPath, "")
        popup.close()
        tryCompare(popup, "visible", false)
    }

    function test_showDetails_data() {
        return [
            {tag: "empty map", meta: {}, name: "", recordedAt: null, airDate: null, isSeries: false, path: "", poster: ""},
            {tag: "series flag must be exactly true", meta: {"isSeries": "yes", "name": "N"}, name: "N", recordedAt: null, airDate: null, isSeries: false, path: "", poster: ""},
            {tag: "a box recording", meta: {"name": "Quiz", "isSeries": true, "recordedAt": new Date(2026, 1, 2), "airDate": new Date(2025, 0, 1), "posterUrl": "http://127.0.13.1/p.png"},
             name: "Quiz", recordedAt: new Date(2026, 1, 2), airDate: new Date(2025, 0, 1), isSeries: true, path: "", poster: "http://127.0.13.1/p.png"}
        ]
    }

    function test_showDetails(data) {
        const popup = madePopup("detailsPopup")
        popup.recordingName = "stale"
        popup.recordingPath = "stale"
        main.showDetails(data.meta)
        tryCompare(popup, "opened", true)
        compare(popup.recordingName, data.name)
        compare(popup.recordingPath, data.path)
        compare(popup.recordingIsSeries, data.isSeries)
        compare(String(popup.recordingPosterUrl), data.poster)
        if (data.recordedAt === null)
            compare(popup.recordingRecordedAt, null)
        else
            compare(popup.recordingRecordedAt.getTime(), data.recordedAt.getTime())
        if (data.airDate === null)
            compare(popup.recordingAirDate, null)
        else
            compare(popup.recordingAirDate.getTime(), data.airDate.getTime())
        popup.close()
        tryCompare(popup, "visible", false)
    }

    function test_quitQuestion() {
        const popup = madePopup("quitPopup")
        mainWindow.quitConfirmRequested("Quit and cancel 1 download?")
        tryCompare(popup, "opened", true)
        compare(popup.title, "Quit and cancel 1 download?")
        compare(popup.body, "")
        compare(popup.actionText, "Quit")
        popup.close()
        tryCompare(popup, "visible", false)
    }

    // A popup is made when first asked for, and every later question reuses that one popup.
    function test_popupMadeOnFirstUse() {
        verify(findChild(main, "quitPopup") === null, "no quit popup before the first question")
        mainWindow.quitConfirmRequested("Quit and cancel 1 download?")
        const popup = child("quitPopup")
        tryCompare(popup, "opened", true)
        popup.close()
        tryCompare(popup, "visible", false)
        mainWindow.quitConfirmRequested("Quit and cancel 2 downloads?")
        compare(child("quitPopup"), popup)
        tryCompare(popup, "opened", true)
        compare(popup.title, "Quit and cancel 2 downloads?")
        popup.close()
        tryCompare(popup, "visible", false)
    }
}
