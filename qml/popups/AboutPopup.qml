import QtQuick
import QtQuick.Layouts

// The about block over a playing video.
InfoPopup {
    id: root

    initialFocus: aboutClose

    maxWidth: 380

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        AboutContent {
            Layout.fillWidth: true
        }
        TextButton {
            id: aboutClose
            objectName: "closeButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: qsTr("Close")
            onClicked: root.close()
        }
    }
}
