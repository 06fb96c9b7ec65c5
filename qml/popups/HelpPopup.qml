import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The help text over a playing video. Its text scrolls when the window is too short for it;
// the title and Close stay in view.
InfoPopup {
    id: root

    initialFocus: helpClose

    maxWidth: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: qsTr("Help")
            font.pixelSize: 22
            font.bold: true
        }
        Flickable {
            id: scroller
            objectName: "helpScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.preferredHeight: inner.height
            contentWidth: width
            contentHeight: inner.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: inner
                width: scroller.width
                spacing: 12

                HelpText {
                    width: parent.width
                }
                Label {
                    width: parent.width
                    topPadding: 2
                    wrapMode: Text.WordWrap
                    textFormat: Text.StyledText
                    text: qsTr("<b>Full guide:</b> User Guide, on the Help screen")
                    color: Theme.text
                    font.pixelSize: 13
                }
            }
        }
        TextButton {
            id: helpClose
            objectName: "closeButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: root.close()
        }
    }
}
