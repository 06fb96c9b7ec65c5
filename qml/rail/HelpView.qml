import QtQuick
import QtQuick.Controls

// The side rail's Help screen: the help card (icon, introduction, help text) over the about card
// (name, version, description, User Guide). It starts at the top whenever it is shown.
RailScreen {
    id: root

    title: qsTr("Help")
    maxColumnWidth: 720
    columnSpacing: 16

    // Brings the about card to the top of the view, once the screen has become visible and has
    // been laid out; as far as the content's end allows.
    function showAbout() {
        aboutLater.restart()
    }

    // One pass of the event loop later (a zero timer: asked twice, it scrolls once).
    Timer {
        id: aboutLater
        interval: 0
        onTriggered: root.scrollToAbout()
    }

    function scrollToAbout() {
        helpContent.forceLayout()
        aboutContent.forceLayout()
        root.column.forceLayout()
        const top = aboutCard.mapToItem(flickable.contentItem, 0, 0).y
        const end = Math.max(0, flickable.contentHeight - flickable.height)
        flickable.contentY = Math.max(0, Math.min(top, end))
    }

    onVisibleChanged: {
        if (visible)
            flickable.contentY = 0
    }

    Rectangle {
        id: helpCard
        objectName: "helpCard"
        width: parent.width
        height: helpContent.height + 48
        radius: 6
        color: Theme.surface

        Column {
            id: helpContent
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                source: "qrc:/app_icon.png"
                sourceSize.width: 64
                sourceSize.height: 64
                fillMode: Image.PreserveAspectFit
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                text: helpText.intro
                color: Theme.text
                font.pixelSize: 15
            }
            HelpText {
                id: helpText
                width: parent.width
                topPadding: 4
                showIntro: false
            }
        }
    }

    Rectangle {
        id: aboutCard
        objectName: "aboutCard"
        width: parent.width
        height: aboutContent.height + 48
        radius: 6
        color: Theme.surface

        Column {
            id: aboutContent
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            AboutContent {
                width: parent.width
                showIcon: false
            }
            LabeledButton {
                objectName: "userGuide"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("User Guide")
                glyph: Glyphs.help
                tooltip: qsTr("Open the full guide (PDF)")
                onClicked: mainWindow.openUserGuide()
            }
        }
    }
}
