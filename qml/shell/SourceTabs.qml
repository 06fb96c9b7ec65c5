import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window's header: the logo, one tab per source, the Add tab, the streaming pill, the
// Activity button and the app menu. It only reports clicks; the shell decides what is selected.
Rectangle {
    id: tabs

    property string currentSourceId: "local"
    property bool activityOpen: false

    signal sourceSelected(string sourceId)
    signal activityRequested()
    signal renameRequested(string sourceId, string displayName)
    signal removeRequested(string sourceId, string displayName)

    // The widest a source tab may be (see row.tabRoom): the widths the tabs want, capped evenly
    // from the widest down until they fit.
    readonly property real tabCap: {
        const widths = [Math.min(addTab.ownWidth, 220)]
        for (let i = 0; i < sourceRepeater.count; ++i) {
            const t = sourceRepeater.itemAt(i)
            if (t)
                widths.push(t.ownWidth)
        }
        widths.sort((a, b) => a - b)
        let room = row.tabRoom
        for (let k = 0; k < widths.length; ++k) {
            const share = room / (widths.length - k)
            if (widths[k] > share)
                return Math.max(72, Math.floor(share))
            room -= widths[k]
        }
        return 220
    }

    // The box whose stream plays, by its current tab name.
    readonly property string streamingName: {
        sourceList.revision
        return remotePlayback.active ? sourceList.nameForHost(remotePlayback.activeHost) : ""
    }

    component HeaderTab: AbstractButton {
        id: tab
        // Return and Enter press it like Space.
        Keys.onReturnPressed: tab.clicked()
        Keys.onEnterPressed: tab.clicked()

        property bool selected: false
        property string glyph: ""
        property string note: ""
        property bool dimmed: false
        property int badgeCount: 0
        // Room kept beside the name for the "Offline" note and the badge, shown or not, so that
        // neither moves the tabs when it comes or goes (a box's tab).
        property bool keepsNoteRoom: false
        readonly property color labelColor: !dimmed && (selected || hovered) ? Theme.text : Theme.muted
        readonly property real badgeWidth: Math.max(20, badgeMetrics.advanceWidth + 10)
        // The widest the name is drawn (selected), so that selecting a tab moves none either.
        readonly property real nameWidth: Math.ceil(nameMetrics.implicitWidth)
        readonly property real noteRoom: Math.max(keepsNoteRoom ? Math.ceil(noteMetrics.advanceWidth) : 0,
                                                  badgeCount > 0 ? badgeWidth : 0)
        // Its own width (whole pixels, so that the layout's rounding never cuts the name), at
        // most 220; where the header runs short the widest tabs give way first (tabs.tabCap).
        readonly property real ownWidth: Math.min(Math.ceil(implicitWidth), 220)

        Layout.fillHeight: true
        Layout.fillWidth: false
        Layout.preferredWidth: Math.min(ownWidth, tabs.tabCap)
        Layout.minimumWidth: Layout.preferredWidth
        Layout.maximumWidth: Layout.preferredWidth
        leftPadding: 14
        rightPadding: 14
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus

        // The badge's width; outside the content item, which must hold no ids to stay deferred.
        TextMetrics {
            id: badgeMetrics
            font.pixelSize: 12
            font.bold: true
            text: tab.badgeCount
        }

        // The name as drawn selected: a Text of its own measures it as the label lays it out.
        Text {
            id: nameMetrics
            visible: false
            text: tab.text
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        TextMetrics {
            id: noteMetrics
            text: qsTr("Offline")
            font.pixelSize: 12
        }

        contentItem: RowLayout {
            spacing: 6
            Text {
                visible: tab.glyph !== ""
                text: tab.glyph
                font.family: "Material Symbols Rounded"
                font.pixelSize: 18
                color: tab.labelColor
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "tabName"
                visible: tab.text !== ""
                text: tab.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: tab.selected ? Font.DemiBold : Font.Medium
                color: tab.labelColor
                elide: Text.ElideRight
                Layout.preferredWidth: tab.nameWidth
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                visible: tab.noteRoom > 0
                implicitHeight: 20
                Layout.preferredWidth: tab.noteRoom
                Layout.alignment: Qt.AlignVCenter
                Text {
                    visible: tab.note !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.note
                    font.pixelSize: 12
                    color: Theme.muted
                }
                Rectangle {
                    visible: tab.badgeCount > 0
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 20
                    implicitWidth: tab.badgeWidth
                    radius: 10
                    color: Theme.accent
                    Text {
                        anchors.centerIn: parent
                        text: tab.badgeCount
                        font.pixelSize: 12
                        font.bold: true
                        color: Theme.textOnAccent
                    }
                }
            }
        }

        background: Item {
            Rectangle {
                visible: tab.selected
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 3
                color: Theme.accent
            }
            Rectangle {
                visible: tab.visualFocus
                anchors.fill: parent
                anchors.margins: 4
                radius: 4
                color: "transparent"
                border.width: Theme.focusWidth
                border.color: Theme.accent
            }
        }
    }

    implicitHeight: Theme.headerHeight
    color: Theme.surface

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 4

        Image {
            id: logo
            source: "qrc:/app_icon.png"
            sourceSize.width: 28
            sourceSize.height: 28
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            id: wordmark
            text: "Ombrel"
            font.pixelSize: 18
            font.bold: true
            color: Theme.accent
            Layout.rightMargin: 16
            Layout.alignment: Qt.AlignVCenter
        }

        Repeater {
            id: sourceRepeater
            model: sourceList
            delegate: HeaderTab {
                id: sourceTab
                required property string sourceId
                required property string displayName
                required property string kind
                required property bool offline
                required property int newCount
                objectName: "tab:" + sourceId
                text: displayName
                keepsNoteRoom: kind === "box"
                note: offline ? qsTr("Offline") : ""
                badgeCount: offline ? 0 : newCount
                dimmed: offline
                selected: tabs.currentSourceId === sourceId
                onClicked: tabs.sourceSelected(sourceId)

                function openMenu(below) {
                    boxMenu.sourceId = sourceId
                    boxMenu.displayName = displayName
                    if (below)
                        boxMenu.popup(sourceTab, 0, sourceTab.height)
                    else
                        boxMenu.popup()
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: kind === "box"
                    onTapped: sourceTab.openMenu(false)
                }
                // The keyboard's way to the same menu: the Menu key or Shift+F10, under the tab.
                Keys.onPressed: function(event) {
                    if (kind !== "box")
                        return
                    if (event.key === Qt.Key_Menu
                            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                        sourceTab.openMenu(true)
                        event.accepted = true
                    }
                }
            }
        }

        HeaderTab {
            id: addTab
            objectName: "tab:add"
            glyph: Glyphs.add
            text: qsTr("Add Orvane")
            selected: tabs.currentSourceId === "add"
            onClicked: tabs.sourceSelected("add")
        }

        Item {
            id: spacer
            objectName: "tabSpacer"
            Layout.fillWidth: true
        }

        // What the header needs beside the streaming pill with every tab at its own width: the
        // pill gives way first, and the tabs only once its name is as short as it goes.
        readonly property real widthBesidePill: {
            let w = logo.Layout.preferredWidth + wordmark.implicitWidth + wordmark.Layout.rightMargin
                    + addTab.ownWidth
                    + activityButton.ownWidth + activityButton.Layout.leftMargin
                    + (moreButton.visible ? moreButton.ownWidth : 0)
            let items = 6 + (moreButton.visible ? 1 : 0)
            for (let i = 0; i < sourceRepeater.count; ++i) {
                const tab = sourceRepeater.itemAt(i)
                if (tab) {
                    w += tab.ownWidth
                    ++items
                }
            }
            return w + (items - 1) * row.spacing
        }

        // The widest a source tab (or Add) may be so that all of them fit beside the rest of the
        // header with the pill at its shortest: the narrower tabs keep their whole names and
        // only the widest give way, down to 72 pixels.
        readonly property real tabRoom: {
            let w = logo.Layout.preferredWidth + wordmark.implicitWidth + wordmark.Layout.rightMargin
                    + activityButton.ownWidth + activityButton.Layout.leftMargin
                    + (moreButton.visible ? moreButton.ownWidth : 0)
                    + (streamingPill.visible ? streamingPill.Layout.minimumWidth : 0)
            let items = 5 + (moreButton.visible ? 1 : 0) + (streamingPill.visible ? 1 : 0)
                        + sourceRepeater.count
            return row.width - w - (items - 1) * row.spacing
        }

        Rectangle {
            id: streamingPill
            objectName: "streamingPill"
            visible: remotePlayback.active
            implicitHeight: 32
            implicitWidth: pillRow.implicitWidth + 24
            radius: 16
            color: Theme.surfaceAlt
            border.width: 1
            border.color: Theme.borderStrong
            Layout.alignment: Qt.AlignVCenter
            // A long box name is cut short; Disconnect always stays whole.
            Layout.minimumWidth: pillDot.implicitWidth + 120 + pillSeparator.implicitWidth
                                 + disconnectButton.implicitWidth + 3 * pillRow.spacing + 24
            Layout.preferredWidth: Math.max(Layout.minimumWidth,
                                            Math.min(implicitWidth, row.width - row.widthBesidePill))

            RowLayout {
                id: pillRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 6
                Text {
                    id: pillDot
                    text: "●"
                    color: Theme.accent
                    font.pixelSize: 12
                }
                Text {
                    objectName: "streamingText"
                    text: qsTr("Streaming from %1").arg(tabs.streamingName)
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.minimumWidth: 120
                }
                Text {
                    id: pillSeparator
                    text: "·"
                    color: Theme.muted
                    font.pixelSize: 13
                }
                AbstractButton {
                    id: disconnectButton
                    // Return and Enter press it like Space.
                    Keys.onReturnPressed: disconnectButton.clicked()
                    Keys.onEnterPressed: disconnectButton.clicked()
                    objectName: "disconnectButton"
                    text: qsTr("Disconnect")
                    padding: 2
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    contentItem: Text {
                        text: disconnectButton.text
                        color: Theme.accent
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        font.underline: disconnectButton.hovered
                    }
                    background: Rectangle {
                        color: "transparent"
                        radius: 3
                        border.width: disconnectButton.visualFocus ? Theme.focusWidth : 0
                        border.color: Theme.accent
                    }
                    onClicked: bridge.stop()
                }
            }
        }

        HeaderTab {
            id: activityButton
            objectName: "activityButton"
            glyph: Glyphs.download
            text: qsTr("Activity")
            Layout.leftMargin: 8
            Layout.preferredWidth: ownWidth
            selected: tabs.activityOpen
            badgeCount: activity.pendingCount
            onClicked: tabs.activityRequested()

            Rectangle {
                objectName: "activityDot"
                visible: activity.unseenOutcome !== ""
                width: 8
                height: 8
                radius: 4
                color: activity.unseenOutcome === "failed" ? Theme.recording : Theme.success
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 8
            }
        }

        HeaderTab {
            id: moreButton
            objectName: "moreButton"
            visible: Qt.platform.os !== "osx"
            glyph: Glyphs.more
            Layout.preferredWidth: ownWidth
            selected: appMenu.visible
            onClicked: appMenu.popup(moreButton, 0, moreButton.height)
            ToolTip.visible: hovered && !appMenu.visible
            ToolTip.delay: 500
            ToolTip.text: qsTr("More")
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    ThemedMenu {
        id: boxMenu
        objectName: "boxMenu"
        property string sourceId: ""
        property string displayName: ""
        MenuItem {
            text: qsTr("Rename in Ombrel…")
            onTriggered: tabs.renameRequested(boxMenu.sourceId, boxMenu.displayName)
        }
        MenuItem {
            text: qsTr("Remove")
            onTriggered: tabs.removeRequested(boxMenu.sourceId, boxMenu.displayName)
        }
    }

    // Runs the app menu's action one pass of the event loop after the menu closed.
    Timer {
        id: afterMenu
        property var action: null
        interval: 0
        onTriggered: {
            const run = action
            action = null
            if (run)
                run.trigger()
        }
    }

    ThemedMenu {
        id: appMenu
        objectName: "appMenu"

        // An action may open a dialog of its own, which waits for the user: it runs once the
        // menu has gone, so that the menu is not left standing behind the dialog.
        function runAfterClosing(action) {
            afterMenu.action = action
            afterMenu.restart()
        }

        MenuItem {
            text: qsTr("Open…")
            onTriggered: appMenu.runAfterClosing(menuActions.open)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("User Guide…")
            onTriggered: appMenu.runAfterClosing(menuActions.guide)
        }
        MenuItem {
            text: qsTr("About")
            onTriggered: appMenu.runAfterClosing(menuActions.about)
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Exit")
            onTriggered: appMenu.runAfterClosing(menuActions.exit)
        }
    }
}
