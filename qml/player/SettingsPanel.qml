import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The player's side panel: audio track, aspect ratio and the subtitle switch of the current
// media, read from and written to the player. The root scene owns the open state.
Item {
    id: panelRoot

    property bool open: false

    readonly property bool hasSubtitles: firstSubtitleId() !== -1

    // The id of the first subtitle entry that is not the disabling one (-1), else -1.
    function firstSubtitleId() {
        const tracks = bridge.subtitleTracks
        for (let i = 0; i < tracks.length; ++i) {
            if (tracks[i].id !== -1)
                return tracks[i].id
        }
        return -1
    }

    // A selectable list of {id, name} entries that sizes to its rows between 40 and 200.
    component TrackListSection: Item {
        id: section

        property var model
        property int activeId: -1
        property string emptyText: ""

        signal trackPicked(int id)

        implicitHeight: Math.max(40, Math.min(200, list.contentHeight + 8))

        ListView {
            id: list
            anchors.fill: parent
            spacing: 4
            clip: true
            model: section.model
            boundsBehavior: Flickable.StopAtBounds

            delegate: Rectangle {
                id: rowItem
                required property var modelData
                readonly property bool selected: modelData.id === section.activeId

                width: ListView.view.width
                height: 36
                radius: 4
                color: selected ? (rowMouse.containsMouse ? "#55ef6d5e" : "#33ef6d5e")
                                : (rowMouse.containsMouse ? "#22ffffff" : "transparent")

                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowItem.modelData.name
                    textFormat: Text.PlainText
                    color: "white"
                    elide: Text.ElideRight
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: section.trackPicked(rowItem.modelData.id)
                }
            }
        }

        Text {
            anchors.centerIn: parent
            visible: list.count === 0
            text: section.emptyText
            color: "#88ffffff"
            font.pixelSize: 13
        }
    }

    component Heading: Text {
        color: "#bbffffff"
        font.pixelSize: 12
        font.capitalization: Font.AllUppercase
    }

    // The scrim takes every click while the panel is open and does nothing with it.
    Rectangle {
        id: scrim
        objectName: "scrim"
        anchors.fill: parent
        color: "black"
        opacity: panelRoot.open ? 0.5 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        MouseArea {
            anchors.fill: parent
            enabled: panelRoot.open
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel
        objectName: "panel"
        width: 320
        height: parent.height
        x: panelRoot.open ? 0 : -width
        visible: panelRoot.open || x > -width
        color: "#ee1a1a1a"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        // Clicks inside the panel stay in it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: "#33ffffff"
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Settings")
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                }
                IconButton {
                    objectName: "closeButton"
                    glyph: Glyphs.cancel
                    tooltip: qsTr("Close")
                    onClicked: mainWindow.requestToggleSettings()
                }
            }

            Heading { text: qsTr("Audio Track") }
            TrackListSection {
                objectName: "audioSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: bridge.audioTracks
                activeId: bridge.currentAudioTrack
                emptyText: qsTr("No audio tracks available")
                onTrackPicked: (id) => bridge.currentAudioTrack = id
            }

            Heading { text: qsTr("Aspect Ratio") }
            TrackListSection {
                objectName: "aspectSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: bridge.aspectModes
                activeId: bridge.aspectMode
                onTrackPicked: (id) => bridge.aspectMode = id
            }

            Heading { text: qsTr("Subtitle") }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Switch {
                    id: subtitleSwitch
                    // Return and Enter flip it like Space.
                    Keys.onReturnPressed: { subtitleSwitch.toggle(); subtitleSwitch.toggled() }
                    Keys.onEnterPressed: { subtitleSwitch.toggle(); subtitleSwitch.toggled() }
                    objectName: "subtitleSwitch"
                    enabled: panelRoot.hasSubtitles
                    // The pill is the whole control; the text is the label beside it.
                    implicitWidth: indicator.implicitWidth + leftPadding + rightPadding
                    implicitHeight: indicator.implicitHeight + topPadding + bottomPadding
                    checked: bridge.currentSubtitleTrack !== -1
                    // Only the user's toggles write back, so the player's reports never loop.
                    onToggled: bridge.currentSubtitleTrack = checked ? panelRoot.firstSubtitleId() : -1

                    indicator: Rectangle {
                        implicitWidth: 44
                        implicitHeight: 22
                        x: subtitleSwitch.leftPadding
                        y: subtitleSwitch.topPadding + (subtitleSwitch.availableHeight - height) / 2
                        radius: height / 2
                        color: subtitleSwitch.checked ? "#ef6d5e" : "transparent"
                        border.width: 2
                        border.color: "#bbffffff"
                        opacity: subtitleSwitch.enabled ? 1.0 : 0.4
                        FocusRing {
                            objectName: "focusRing"
                            shown: subtitleSwitch.visualFocus
                            outset: 3
                        }
                        Behavior on color { ColorAnimation { duration: 100 } }

                        Rectangle {
                            width: 14
                            height: 14
                            radius: 7
                            color: "white"
                            anchors.verticalCenter: parent.verticalCenter
                            x: subtitleSwitch.checked ? parent.width - 18 : 4
                            Behavior on x { NumberAnimation { duration: 100 } }
                        }
                    }
                    contentItem: Item {}
                }
                Text {
                    objectName: "subtitleLabel"
                    Layout.fillWidth: true
                    text: panelRoot.hasSubtitles ? qsTr("Show subtitles") : qsTr("No subtitles available")
                    color: panelRoot.hasSubtitles ? "white" : "#88ffffff"
                    elide: Text.ElideRight
                }
            }

            Item { Layout.fillHeight: true }
        }
    }
}
