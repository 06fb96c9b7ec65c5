import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The side rail's Remote screen: the remembered boxes with one picked, and "Open remote", which
// starts the remote-control program for the picked box in a window of its own.
RailScreen {
    id: root

    // The shell's selected tab: "local", "box:<key>" or "add".
    property string currentSourceId: ""
    // Source id of the picked box; empty when no box is remembered.
    property string pickedId: ""
    readonly property bool hasBoxes: {
        sourceList.revision
        return sourceManager.firstBoxId() !== ""
    }

    signal addBoxRequested()

    // The tab in front when it is a box, else the box whose list was loaded last while it is
    // still remembered, else the first box.
    function preselect() {
        if (sourceManager.hostForId(currentSourceId) !== "") {
            pickedId = currentSourceId
            return
        }
        const loaded = remoteRecordingsModel.host
        const loadedId = loaded !== "" ? sourceManager.idForHost(loaded) : ""
        pickedId = loadedId !== "" ? loadedId : sourceManager.firstBoxId()
    }

    title: qsTr("Remote")
    maxColumnWidth: 560
    columnSpacing: 8

    onVisibleChanged: {
        if (visible)
            preselect()
    }
    Component.onCompleted: {
        if (visible)
            preselect()
    }

    Label {
        objectName: "description"
        width: parent.width
        bottomPadding: 8
        wrapMode: Text.WordWrap
        text: root.hasBoxes ? qsTr("Pick the box to control, then open the remote in its own window.")
                            : qsTr("No Orvane added yet.")
        color: Theme.muted
        font.pixelSize: 14
    }

    Repeater {
        objectName: "boxRows"
        model: sourceList

        delegate: Button {
            id: boxRow
            // Return and Enter press it like Space.
            Keys.onReturnPressed: boxRow.clicked()
            Keys.onEnterPressed: boxRow.clicked()

            required property string sourceId
            required property string displayName
            required property string kind
            required property string host
            required property bool offline
            readonly property bool picked: sourceId === root.pickedId

            visible: kind === "box"
            width: root.column.width
            height: 56
            text: displayName

            contentItem: RowLayout {
                spacing: 12

                Text {
                    Layout.leftMargin: 4
                    text: boxRow.picked ? Glyphs.radioChecked : Glyphs.radioUnchecked
                    font.family: "Material Symbols Rounded"
                    font.pixelSize: 22
                    color: boxRow.picked ? Theme.accent : Theme.muted
                }
                Text {
                    Layout.fillWidth: true
                    text: boxRow.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: boxRow.picked ? Font.DemiBold : Font.Normal
                    color: Theme.text
                }
                Text {
                    objectName: "address"
                    Layout.rightMargin: 4
                    text: boxRow.offline ? qsTr("%1 · Offline").arg(boxRow.host) : boxRow.host
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.muted
                }
            }
            background: Rectangle {
                radius: 6
                color: boxRow.picked || boxRow.hovered ? Theme.surfaceAlt : Theme.surface
                border.color: Theme.accent
                border.width: boxRow.picked ? 1 : 0
                FocusRing {
                    shown: boxRow.visualFocus
                }
            }

            onClicked: root.pickedId = sourceId
        }
    }

    Row {
        topPadding: 12
        spacing: 8

        LabeledButton {
            objectName: "openRemote"
            text: qsTr("Open remote")
            glyph: Glyphs.remote
            // The box's address now: discovery may have moved it since it was remembered.
            onClicked: mainWindow.launchRemote(sourceManager.hostForId(root.pickedId))
        }
        TextButton {
            objectName: "addBox"
            text: qsTr("Add Orvane")
            visible: !root.hasBoxes
            onClicked: root.addBoxRequested()
        }
    }
}
