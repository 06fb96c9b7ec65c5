import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Recording.js" as Recording

// The This Computer screen: the recordings of the local library folder, grouped into series.
// Four states follow from the folder setting and two counts: no folder chosen, a folder without
// recordings, recordings that the search (or the ATSC 3.0 setting) hides entirely, and the
// series browser. The view plays and deletes recordings itself and passes details and playlist
// generation to its owner.
Rectangle {
    id: root

    readonly property bool hasLibrary: settings.libraryRoot.toString().length > 0
    readonly property bool hasRecordings: hasLibrary && libraryModel.count > 0
    readonly property bool hasMatches: hasRecordings && libraryFilter.count > 0

    signal browseBoxRequested()
    signal detailsRequested(var metadata)
    signal generationRequested(string path, var masterUrl, var meta)
    signal notice(string text, bool isError)

    function clearSearch() {
        searchBand.text = ""
    }

    function focusSearch() {
        if (browser.inSeries)
            browser.back()
        if (!searchBand.visible)
            return
        searchBand.focusField()
    }

    function play(rec) {
        if (rec.hasPlaylist === true)
            recordingState.play(rec.masterUrl, rec.path)
        else
            generationRequested(rec.path, rec.masterUrl, { name: rec.name, title: rec.title })
    }

    // Deletes the recording folders `paths`; refused whole while any of them is exporting or
    // waits to be exported. The player lets go of a recording being deleted first.
    function remove(paths) {
        for (let i = 0; i < paths.length; ++i) {
            const p = paths[i]
            if ((transcoder.active && transcoder.activePath === p) || transcoder.queue.indexOf(p) >= 0) {
                notice(qsTr("That recording is in the export queue. Cancel its export in Activity or let it finish, then delete it."), true)
                return
            }
        }
        const playing = libraryModel.recordingForUrl(bridge.currentMedia)
        if (playing.path !== undefined && paths.indexOf(playing.path) >= 0)
            bridge.stop()
        sourceManager.deleteRecordings("local", paths)
    }

    color: Theme.bg
    palette.windowText: Theme.text
    palette.text: Theme.text
    palette.buttonText: Theme.text

    // Takes every click that no control takes, so nothing reaches the screens beneath.
    MouseArea {
        anchors.fill: parent
    }

    ViewHeader {
        id: header
        height: visible ? 56 : 0
        visible: root.hasLibrary

        // The two folders, each shortened in its own middle when the header runs short, so
        // that neither path loses its end to the other.
        Item {
            id: subtitle
            objectName: "subtitle"
            readonly property string libraryText: Recording.localPath(settings.libraryRoot)
            readonly property string exportText: transcoder.available
                ? qsTr("· MP4 exports go to %1").arg(Recording.localPath(settings.exportDir)) : ""
            readonly property string text: exportText.length > 0 ? libraryText + " " + exportText
                                                                 : libraryText
            readonly property real gap: exportText.length > 0 ? 4 : 0
            // Each path gets at least half the room, and what the other leaves.
            readonly property real libraryWidth: Math.min(libraryPath.implicitWidth,
                Math.max(width / 2, width - exportPath.implicitWidth - gap))
            Layout.fillWidth: true
            implicitHeight: libraryPath.implicitHeight

            Label {
                id: libraryPath
                objectName: "libraryPathText"
                anchors.verticalCenter: parent.verticalCenter
                width: subtitle.libraryWidth
                text: subtitle.libraryText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.muted
                font.pixelSize: 13
            }
            Label {
                id: exportPath
                objectName: "exportPathText"
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                x: libraryPath.width + subtitle.gap
                width: Math.min(implicitWidth, subtitle.width - x)
                text: subtitle.exportText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.muted
                font.pixelSize: 13
            }
        }

        // Recording folders the last scan could not read; their names show on hover.
        Label {
            id: unreadableNote
            objectName: "unreadableNote"
            readonly property var folders: libraryModel.unreadableFolders
            readonly property string names: folders.map(p => p.substring(p.lastIndexOf("/") + 1)).join("\n")
            visible: folders.length > 0
            text: folders.length === 1 ? qsTr("1 folder couldn't be read")
                                       : qsTr("%1 folders couldn't be read").arg(folders.length)
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 13

            HoverHandler {
                id: unreadableHover
            }
            // Folder names come from the disk: plain text, after the usual 500 ms.
            PlainToolTip {
                objectName: "unreadableTip"
                visible: unreadableHover.hovered
                text: unreadableNote.names
            }
        }

        IconButton {
            objectName: "modeToggle"
            visible: root.hasRecordings && !browser.inSeries
            implicitWidth: 36
            implicitHeight: 32
            font.pixelSize: 18
            glyph: browser.gridMode ? Glyphs.viewList : Glyphs.gridView
            tooltip: browser.gridMode ? qsTr("Show as list") : qsTr("Show as grid")
            onClicked: browser.setGridMode(!browser.gridMode)
        }

        TextButton {
            objectName: "refreshButton"
            text: qsTr("Refresh")
            onClicked: libraryModel.refresh()
        }

        TextButton {
            objectName: "headerChooseButton"
            text: qsTr("Choose Folder…")
            onClicked: root.chooseFolder()
        }
    }

    SearchBand {
        id: searchBand
        objectName: "searchBand"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        visible: root.hasRecordings && !browser.inSeries

        onTextChanged: {
            libraryFilter.filterText = text
            browser.resetCurrent()
        }
    }

    // No folder chosen.
    ColumnLayout {
        objectName: "noFolderPanel"
        visible: !root.hasLibrary
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 480)
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: Glyphs.folder
            font.family: "Material Symbols Rounded"
            font.pixelSize: 80
            opacity: 0.5
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No recordings on this computer yet")
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("You can watch an Orvane's recordings without one. To keep recordings here, choose the folder that holds them (one subfolder per recording), or download some from a box.")
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            opacity: 0.7
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            TextButton {
                objectName: "chooseButton"
                text: qsTr("Choose Folder…")
                onClicked: root.chooseFolder()
            }
            TextButton {
                objectName: "browseBoxButton"
                text: qsTr("Browse an Orvane")
                onClicked: root.browseBoxRequested()
            }
        }
    }

    // A folder without recordings (or one that no longer exists).
    Item {
        visible: root.hasLibrary && !root.hasRecordings
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom

        ColumnLayout {
            objectName: "emptyFolderPanel"
            anchors.centerIn: parent
            width: Math.min(root.width - 80, 480)
            spacing: 12

            Label {
                objectName: "emptyFolderTitle"
                Layout.alignment: Qt.AlignHCenter
                text: libraryModel.folderMissing ? qsTr("The library folder is missing")
                                                 : qsTr("No recordings found")
                font.pixelSize: 20
                font.bold: true
            }
            Label {
                objectName: "emptyFolderPath"
                Layout.fillWidth: true
                text: Recording.localPath(settings.libraryRoot)
                textFormat: Text.PlainText
                font.pixelSize: 12
                opacity: 0.6
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignHCenter
            }
            Label {
                Layout.fillWidth: true
                objectName: "emptyFolderHint"
                text: libraryModel.folderMissing
                      ? qsTr("It may be on a drive that isn't connected. Connect it and choose Refresh, or choose another folder.")
                      : qsTr("Make sure the chosen folder's subdirectories each contain a tn_metadata.db file.")
                font.pixelSize: 12
                opacity: 0.6
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Recordings exist, but the search or the ATSC 3.0 setting hides all of them.
    Item {
        visible: root.hasRecordings && !browser.inSeries && !root.hasMatches
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchBand.bottom
        anchors.bottom: parent.bottom

        ColumnLayout {
            objectName: "noMatchPanel"
            anchors.centerIn: parent
            width: Math.min(root.width - 80, 480)
            spacing: 12

            Label {
                objectName: "noMatchText"
                Layout.fillWidth: true
                text: searchBand.text.length > 0
                      ? qsTr("No recordings match \"%1\"").arg(searchBand.text)
                      : qsTr("No recordings match the current filters")
                textFormat: Text.PlainText
                font.pixelSize: 16
                opacity: 0.8
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            TextButton {
                objectName: "noMatchClearButton"
                Layout.alignment: Qt.AlignHCenter
                visible: searchBand.text.length > 0
                text: qsTr("Clear search")
                onClicked: root.clearSearch()
            }
        }
    }

    SeriesBrowser {
        id: browser
        objectName: "browser"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: searchBand.bottom
        anchors.bottom: parent.bottom
        visible: root.hasRecordings && (browser.inSeries || root.hasMatches)
        series: localSeries

        episodeRow: Component {
            LocalEpisodeRow {
                onPlayRequested: root.play(rec)
                onDetailsRequested: metadata => root.detailsRequested(metadata)
                onDeleteRequested: root.remove([rec.path])
            }
        }

        episodeCard: Component {
            EpisodeCard {
                id: card
                origin: {
                    sourceList.revision
                    if (!card.rec)
                        return ""
                    const device = sourceManager.nameForDeviceId(card.rec.deviceId || "")
                    return device.length > 0 ? qsTr("Recorded on %1").arg(device) : ""
                }
                onPlayRequested: root.play(rec)
                onDetailsRequested: metadata => root.detailsRequested(metadata)
                onDeleteRequested: root.remove([rec.path])

                ExportControl {
                    objectName: "exportControl"
                    labeled: true
                    rec: card.rec
                    visible: transcoder.available
                }
            }
        }

        onDeleteAllRequested: root.remove(localSeries.seriesView.seriesValues("path"))
    }

    // Asks for the recordings folder, starting at the one set; a cancel changes nothing.
    function chooseFolder() {
        const folder = filePicker.chooseFolder(qsTr("Choose recordings folder"), settings.libraryRoot)
        if (folder.toString() !== "")
            settings.libraryRoot = folder
    }
}
