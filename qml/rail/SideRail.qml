import QtQuick
import QtQuick.Controls

// The rail at the window's left edge that picks the content screen. It only reports clicks; the
// shell sets `screen` from what it decided.
Rectangle {
    id: rail

    property string screen: "recordings"

    signal screenRequested(string screen)

    component RailItem: AbstractButton {
        id: item
        // Return and Enter press it like Space.
        Keys.onReturnPressed: item.clicked()
        Keys.onEnterPressed: item.clicked()

        property string glyph: ""
        property bool selected: false
        readonly property color labelColor: selected || hovered ? Theme.text : Theme.muted

        width: parent ? parent.width : implicitWidth
        implicitHeight: 72
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        opacity: enabled ? 1.0 : 0.45

        contentItem: Column {
            spacing: 4
            topPadding: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: item.glyph
                font.family: "Material Symbols Rounded"
                font.pixelSize: 26
                color: item.labelColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: item.text
                font.pixelSize: 12
                font.weight: item.selected ? Font.DemiBold : Font.Normal
                color: item.labelColor
                elide: Text.ElideRight
            }
        }

        background: Rectangle {
            color: "transparent"
            border.width: item.visualFocus ? Theme.focusWidth : 0
            border.color: Theme.accent
            Rectangle {
                visible: item.selected
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 3
                color: Theme.accent
            }
        }
    }

    implicitWidth: Theme.railWidth
    color: Theme.surface

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.border
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.rightMargin: 1
        spacing: 0

        RailItem {
            objectName: "rail:recordings"
            glyph: Glyphs.recordings
            text: qsTr("Recordings")
            selected: rail.screen === "recordings"
            onClicked: rail.screenRequested("recordings")
        }
        RailItem {
            objectName: "rail:liveTv"
            glyph: Glyphs.liveTv
            text: qsTr("Live TV")
            visible: liveTvEnabled
            enabled: false
        }
        RailItem {
            objectName: "rail:remote"
            glyph: Glyphs.remote
            text: qsTr("Remote")
            visible: mainWindow.remoteAvailable
            selected: rail.screen === "remote"
            onClicked: rail.screenRequested("remote")
        }
        RailItem {
            objectName: "rail:settings"
            glyph: Glyphs.settings
            text: qsTr("Settings")
            selected: rail.screen === "settings"
            onClicked: rail.screenRequested("settings")
        }
        RailItem {
            objectName: "rail:help"
            glyph: Glyphs.help
            text: qsTr("Help")
            selected: rail.screen === "help"
            onClicked: rail.screenRequested("help")
        }
    }
}
