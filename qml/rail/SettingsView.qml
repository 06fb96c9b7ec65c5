import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The side rail's Settings screen. Every row is a view onto `settings`, which owns, stores and
// announces each value: the screen keeps no copy and writes each choice the moment it is made.
RailScreen {
    id: root

    title: qsTr("Settings")
    maxColumnWidth: 720
    columnSpacing: 8

    // The text shown for a folder URL: "file://" dropped, and the slash before a drive letter.
    function pathOf(url) {
        let s = url.toString()
        if (s.startsWith("file://"))
            s = s.substring(7)
        if (/^\/[A-Za-z]:/.test(s))
            s = s.substring(1)
        return s
    }

    // One setting: its name and current value or a note on the left, its controls on the right.
    component SettingRow: Rectangle {
        id: row

        property string title: ""
        property string detail: ""
        default property alias controls: controlArea.data

        width: parent ? parent.width : 0
        height: Math.max(64, rowContent.implicitHeight + 24)
        radius: 6
        color: Theme.surface

        RowLayout {
            id: rowContent
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: row.title
                    color: Theme.text
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "detail"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: row.detail
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12
                    elide: Text.ElideMiddle
                }
            }
            Row {
                id: controlArea
                Layout.alignment: Qt.AlignVCenter
                spacing: 8
            }
        }
    }

    // One of a pair of exclusive choices, drawn as a pill; which one is selected follows only
    // from its binding.
    component Choice: Button {
        id: pill
        // Return and Enter press it like Space.
        Keys.onReturnPressed: pill.clicked()
        Keys.onEnterPressed: pill.clicked()

        property bool selected: false

        implicitHeight: 30
        leftPadding: 12
        rightPadding: 12
        topPadding: 0
        bottomPadding: 0
        font.pixelSize: 13
        font.weight: selected ? Font.DemiBold : Font.Normal

        contentItem: Text {
            text: pill.text
            font: pill.font
            color: pill.selected || pill.hovered ? Theme.text : Theme.muted
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: pill.selected ? Theme.bg : "transparent"
            border.width: 1
            border.color: pill.selected ? Theme.accent : Theme.borderStrong
            FocusRing {
                shown: pill.visualFocus
                outset: 3
            }
        }
    }

    SettingRow {
        objectName: "libraryRow"
        title: qsTr("Recordings folder")
        detail: settings.libraryRoot.toString() === "" ? qsTr("Not set") : root.pathOf(settings.libraryRoot)

        TextButton {
            objectName: "libraryChange"
            text: qsTr("Change…")
            onClicked: {
                const folder = filePicker.chooseFolder(qsTr("Choose recordings folder"), settings.libraryRoot)
                if (folder.toString() !== "")
                    settings.libraryRoot = folder
            }
        }
    }

    SettingRow {
        objectName: "exportRow"
        visible: transcoder.available
        title: qsTr("Export folder")
        detail: root.pathOf(settings.exportDir)

        TextButton {
            objectName: "exportReset"
            text: qsTr("Reset to default")
            enabled: settings.exportDirCustom
            onClicked: settings.resetExportDir()
        }
        TextButton {
            objectName: "exportChange"
            text: qsTr("Change…")
            onClicked: {
                const folder = filePicker.chooseFolder(qsTr("Choose export folder"), settings.exportDir)
                if (folder.toString() !== "")
                    settings.exportDir = folder
            }
        }
    }

    SettingRow {
        objectName: "videoRow"
        visible: transcoder.available
        title: qsTr("Export video")
        detail: qsTr("HEVC makes smaller files; not every player can play them.")

        Choice {
            objectName: "videoH264"
            text: qsTr("H.264")
            selected: settings.videoCodec !== "hevc"
            onClicked: settings.videoCodec = "h264"
        }
        Choice {
            objectName: "videoHevc"
            text: qsTr("HEVC")
            selected: settings.videoCodec === "hevc"
            onClicked: settings.videoCodec = "hevc"
        }
    }

    SettingRow {
        objectName: "audioRow"
        visible: transcoder.available
        title: qsTr("Export audio")
        detail: qsTr("AC-3 is copied as is; browsers, QuickTime and Windows Media Player need AAC.")

        Choice {
            objectName: "audioCopy"
            text: qsTr("Copy (AC-3)")
            selected: settings.audioCodec !== "aac"
            onClicked: settings.audioCodec = "copy"
        }
        Choice {
            objectName: "audioAac"
            text: qsTr("AAC")
            selected: settings.audioCodec === "aac"
            onClicked: settings.audioCodec = "aac"
        }
    }

    SettingRow {
        objectName: "atsc3Row"
        title: qsTr("Show ATSC 3.0 recordings")
        detail: qsTr("Most won't play in Ombrel, but you can download and export them.")

        Switch {
            id: atsc3Switch
            // Return and Enter flip it like Space.
            Keys.onReturnPressed: { atsc3Switch.toggle(); atsc3Switch.toggled() }
            Keys.onEnterPressed: { atsc3Switch.toggle(); atsc3Switch.toggled() }
            objectName: "atsc3Switch"
            checked: settings.showAtsc3
            // Only the user's toggle writes; the binding then follows the setting again, so a
            // change from elsewhere moves the switch without being written back.
            onToggled: {
                settings.showAtsc3 = checked
                checked = Qt.binding(function () { return settings.showAtsc3 })
            }

            indicator: Rectangle {
                implicitWidth: 44
                implicitHeight: 22
                x: atsc3Switch.leftPadding
                y: (atsc3Switch.height - height) / 2
                radius: height / 2
                color: atsc3Switch.checked ? Theme.accent : "transparent"
                border.width: 2
                border.color: atsc3Switch.checked ? Theme.accent : Theme.muted
                FocusRing {
                    objectName: "focusRing"
                    shown: atsc3Switch.visualFocus
                    outset: 3
                }

                Rectangle {
                    width: 14
                    height: 14
                    radius: 7
                    y: (parent.height - height) / 2
                    x: atsc3Switch.checked ? parent.width - width - 4 : 4
                    color: atsc3Switch.checked ? Theme.textOnAccent : Theme.muted

                    Behavior on x {
                        NumberAnimation { duration: 100 }
                    }
                }
            }
        }
    }
}
