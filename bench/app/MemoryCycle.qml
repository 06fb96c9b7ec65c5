import QtQuick

// One household's evening, over and over, through the scene's own functions: every tab, a
// search, a stream and a local play (to their ends, about 20 s each), a download cancelled under
// way and a delete undone. The driver samples the process's memory after each cycle.
// benchConfig: cycles, boxIds (source ids of every box), streamBox (the one with real media),
// deleteBox, localPath (a library folder), stepTimeoutMs.
Item {
    id: cycle

    property int cycleNo: 0
    property int index: -1
    property bool started: false
    property double startedAt: 0
    property var steps: []
    property bool deleted: false
    property bool undone: false
    property var rec: null

    function elapsed() { return Date.now() - startedAt }

    function firstRow(predicate) {
        for (let row = 0; row < remoteRecordingsModel.count; ++row) {
            const r = remoteRecordingsModel.recordingAt(row)
            if (predicate(r))
                return r
        }
        return null
    }

    function tab(id) {
        return [
            { run: () => shell.selectSource(id, false),
              done: () => !remoteRecordingsModel.loading && elapsed() > 1500 },
        ]
    }

    // A sample after a part of the cycle, to tell which part the memory goes to.
    function mark(part) {
        return { run: () => driver.sample(cycle.cycleNo + 1, part), done: () => true }
    }

    // A local recording played to its end.
    function localPlay() {
        return tab("local").concat([
            { run: () => localView.play(libraryModel.recordingForPath(benchConfig.localPath)),
              done: () => bridge.playing },
            { run: () => {}, done: () => !bridge.playing && elapsed() > 2000 || elapsed() > 40000 },
            { run: () => bridge.stop(), done: () => elapsed() > 500 },
        ])
    }

    function buildCycle() {
        if (benchConfig.playOnly)
            return localPlay().concat(endOfCycle())
        let s = []
        for (const id of benchConfig.boxIds)
            s = s.concat(tab(id))
        s = s.concat(tab("local"))
        s.push(mark("tabs"))
        s = s.concat(tab(benchConfig.deleteBox))
        s.push({ run: () => remoteRecordingsFilter.filterText = "Show 1", done: () => elapsed() > 1000 })
        s.push({ run: () => remoteRecordingsFilter.filterText = "", done: () => elapsed() > 1000 })
        s.push(mark("search"))
        if (benchConfig.browseOnly)
            return s.concat(endOfCycle())
        // A delete undone.
        s.push({ run: () => {
                     cycle.deleted = false
                     cycle.undone = false
                     const r = firstRow(r => r.playId > 0 && !r.isRecording)
                     remoteView.remove([r.playId], [r.driveBasename])
                 },
                 done: () => cycle.deleted })
        s.push({ run: () => sourceManager.undoDelete(), done: () => cycle.undone && elapsed() > 500 })
        s.push(mark("delete and undo"))
        // A stream to its end.
        s = s.concat(tab(benchConfig.streamBox))
        s.push({ run: () => {
                     cycle.rec = firstRow(r => r.playId > 0 && r.duration > 0)
                     remotePlayback.play(remoteRecordingsModel.host, cycle.rec.playId,
                                         remoteRecordingsModel.instance, 0, cycle.rec.duration,
                                         cycle.rec.name, cycle.rec.title)
                 },
                 done: () => bridge.playing })
        s.push({ run: () => {}, done: () => !bridge.playing && elapsed() > 2000 || elapsed() > 40000 })
        s.push({ run: () => bridge.stop(), done: () => !remotePlayback.active && elapsed() > 500 })
        s.push(mark("stream"))
        // A download cancelled while under way (the device holds it).
        s.push({ run: () => {
                     const r = firstRow(r => r.playId > 0 && r.driveBasename.length > 0)
                     remoteView.requestDownload(remoteRecordingsModel.host, r.driveBasename,
                                                r.numBytes, r.name)
                 },
                 done: () => remoteDownload.active && elapsed() > 1000 })
        s.push({ run: () => remoteDownload.cancel(), done: () => !remoteDownload.active && elapsed() > 500 })
        s.push(mark("download cancelled"))
        return s.concat(localPlay()).concat(endOfCycle())
    }

    function endOfCycle() {
        return [{ run: () => {
                      cycle.cycleNo += 1
                      if (benchConfig.collectGarbage)
                          gc()
                      driver.sample(cycle.cycleNo, "")
                      if (cycle.cycleNo >= benchConfig.cycles)
                          driver.finish()
                  },
                  done: () => true }]
    }

    Connections {
        target: sourceManager
        function onDeleteFinished() { cycle.deleted = true }
        function onUndoFinished() { cycle.undone = true }
    }
    // A saved position asks whether to resume: always from the start, as the bench plays to the end.
    Connections {
        target: recordingState
        function onResumeRequested() { recordingState.startOver() }
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (cycle.index < 0 || cycle.index >= cycle.steps.length) {
                cycle.steps = cycle.buildCycle()
                cycle.index = 0
                cycle.started = false
            }
            const step = cycle.steps[cycle.index]
            if (!cycle.started) {
                cycle.started = true
                cycle.startedAt = Date.now()
                step.run()
                return
            }
            const late = cycle.elapsed() > benchConfig.stepTimeoutMs
            if (late)
                console.warn("MemoryCycle: step", cycle.index, "of cycle", cycle.cycleNo + 1, "timed out")
            if (late || step.done()) {
                cycle.index += 1
                cycle.started = false
            }
        }
    }

    Component.onCompleted: driver.sample(0, "start")
}
