import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The about block: the program's icon, its name, its version and a short description.
ColumnLayout {
    id: root

    property bool showIcon: true

    spacing: 12

    Image {
        objectName: "aboutIcon"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 64
        Layout.preferredHeight: 64
        visible: root.showIcon
        source: "qrc:/app_icon.png"
        sourceSize.width: 64
        sourceSize.height: 64
        fillMode: Image.PreserveAspectFit
    }
    Label {
        objectName: "aboutName"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Ombrel")
        color: Theme.text
        font.pixelSize: 20
        font.bold: true
    }
    Label {
        objectName: "aboutVersion"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Version %1").arg(Qt.application.version)
        textFormat: Text.PlainText
        color: Theme.text
        opacity: 0.7
        font.pixelSize: 12
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: qsTr("Watch, download and convert your Orvane recordings on your computer.")
              + "\n\n" + qsTr("Built with Qt 6 and libvlc.")
        color: Theme.text
        font.pixelSize: 12
    }
}
