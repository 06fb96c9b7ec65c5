import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The list of this run's downloads and exports, newest first: each job's state, the progress
// of the one running, the place in line of each waiting one, the outcome of each finished one
// and the actions that fit. Rows keep what the activity model records; progress and places
// in line are read live from the two services. Its owner places it and sets its size.
Rectangle {
    id: drawer

    signal playRequested(var rec)
    signal closeRequested()

    color: Theme.surface

    Rectangle {
        id: leftEdge
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: qsTr("Activity")
                color: Theme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }

            TextButton {
                id: clearButton
                objectName: "clearButton"
                text: qsTr("Clear finished")
                enabled: activity.hasFinished
                onClicked: activity.clearFinished()
            }

            IconButton {
                id: closeButton
                objectName: "closeButton"
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                glyph: Glyphs.cancel
                font.pixelSize: 16
                tooltip: qsTr("Close")
                onClicked: drawer.closeRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.border
        }

        Label {
            id: emptyNote
            objectName: "emptyNote"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: jobList.count === 0
            text: qsTr("No downloads or exports yet.")
            color: Theme.muted
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }

        ListView {
            id: jobList
            objectName: "jobList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: activity

            delegate: Item {
                id: jobRow
                objectName: "jobRow"

                required property var model

                readonly property bool isExport: model.kind === "export"
                readonly property bool running: model.state === "running"
                readonly property bool waiting: model.state === "waiting"
                readonly property int progress: isExport ? transcoder.progress : remoteDownload.progress
                readonly property int queuePos: (isExport ? transcoder.queue : remoteDownload.queue)
                                                .indexOf(model.key)
                // Looked up again whenever the library's count changes, so that a rescan that
                // adds or loses the folder updates the row.
                readonly property var rec: {
                    var libraryCount = libraryModel.count
                    if (isExport || model.state !== "done" || libraryCount < 0)
                        return ({})
                    return libraryModel.recordingForPath(model.detail)
                }
                readonly property bool recFound: rec.path !== undefined

                width: ListView.view.width
                height: rowContent.implicitHeight + 24

                ColumnLayout {
                    id: rowContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            objectName: "kindIcon"
                            text: jobRow.isExport ? Glyphs.movie : Glyphs.download
                            font.family: "Material Symbols Rounded"
                            font.pixelSize: 18
                            color: Theme.muted
                        }

                        Label {
                            id: titleLabel
                            objectName: "titleLabel"
                            Layout.fillWidth: true
                            text: jobRow.model.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }

                        IconButton {
                            id: cancelButton
                            objectName: "cancelButton"
                            visible: jobRow.running || jobRow.waiting
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 30
                            glyph: Glyphs.cancel
                            font.pixelSize: 16
                            tooltip: jobRow.waiting ? qsTr("Remove from queue")
                                                    : jobRow.isExport ? qsTr("Cancel export")
                                                                      : qsTr("Cancel download")
                            onClicked: activity.cancel(jobRow.model.jobId)
                        }
                    }

                    Label {
                        id: routeLabel
                        objectName: "routeLabel"
                        Layout.fillWidth: true
                        text: jobRow.isExport ? qsTr("To %1").arg(jobRow.model.to)
                                              : qsTr("From %1 to This Computer").arg(jobRow.model.from)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.muted
                        font.pixelSize: 12
                    }

                    ThemedProgressBar {
                        id: bar
                        objectName: "bar"
                        visible: jobRow.running
                        Layout.fillWidth: true
                        Layout.rightMargin: 8
                        from: 0
                        to: 1
                        value: jobRow.progress / 1000
                        indeterminate: jobRow.isExport && jobRow.progress === 0
                    }

                    Label {
                        id: statusLabel
                        objectName: "statusLabel"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        text: {
                            switch (jobRow.model.state) {
                            case "running":
                                if (!jobRow.isExport)
                                    return qsTr("Downloading %1%").arg(Math.floor(jobRow.progress / 10))
                                return jobRow.progress === 0
                                        ? qsTr("Exporting…")
                                        : qsTr("Exporting %1%").arg(Math.floor(jobRow.progress / 10))
                            case "waiting":
                                return qsTr("Waiting · #%1").arg(jobRow.queuePos + 1)
                            case "done":
                                return qsTr("Done")
                            case "failed":
                                return qsTr("Failed: %1").arg(jobRow.model.detail)
                            default:
                                return qsTr("Cancelled")
                            }
                        }
                        color: jobRow.model.state === "done" ? Theme.success
                               : jobRow.model.state === "failed" ? Theme.recording
                               : Theme.muted
                    }

                    TextButton {
                        id: retryButton
                        objectName: "retryButton"
                        visible: jobRow.model.state === "failed" && !jobRow.isExport
                        text: qsTr("Retry")
                        onClicked: activity.retry(jobRow.model.jobId)
                    }

                    Row {
                        id: actionRow
                        objectName: "actionRow"
                        visible: jobRow.model.state === "done"
                        spacing: 8

                        Item {
                            visible: !jobRow.isExport
                            implicitWidth: playButton.implicitWidth
                            implicitHeight: playButton.implicitHeight

                            TextButton {
                                id: playButton
                                objectName: "playButton"
                                anchors.fill: parent
                                text: qsTr("Play")
                                enabled: jobRow.recFound && jobRow.rec.atscVersion !== 3
                                onClicked: drawer.playRequested(jobRow.rec)
                            }

                            ReasonArea {
                                objectName: "playReason"
                                visible: !playButton.enabled
                                reason: !jobRow.recFound
                                        ? qsTr("It's no longer in your recordings folder.")
                                        : qsTr("Ombrel can't play ATSC 3.0 recordings. Export it to .mp4 to watch it in another player.")
                            }
                        }

                        TextButton {
                            id: showButton
                            objectName: "showButton"
                            visible: jobRow.isExport
                            text: Qt.platform.os === "osx" ? qsTr("Show in Finder") : qsTr("Show in folder")
                            onClicked: mainWindow.showInFolder(jobRow.model.detail)
                        }
                    }
                }

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 16
                    height: 1
                    color: Theme.border
                }
            }
        }
    }
}
