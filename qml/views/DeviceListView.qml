import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The Add tab: the devices the last discovery sweep found, and adding one by its IPv4 address.
// Adding remembers the device as a box and tells the owner which source to show next. The view
// keeps only the add-by-address message; the list, the sweep and the probe belong to the
// services.
Rectangle {
    id: root

    property string ipError: ""
    readonly property bool ipComplete: isCompleteAddress(ipField.text)
    readonly property bool scanning: discoveryService.scanning
    readonly property int deviceCount: remoteDeviceModel.count

    signal boxAdded(string sourceId)

    // The edition label of a tuner count; 0 is a real count (a library without tuners).
    function tunerLabel(n) {
        switch (n) {
        case 0: return qsTr("Library Only")
        case 1: return qsTr("One Tuner")
        case 2: return qsTr("Two Tuners")
        case 4: return qsTr("Four Tuners")
        default: return qsTr("%1 Tuners").arg(n)
        }
    }

    // An address the probe takes: the source manager's own rule, so Add is never offered for
    // a text the probe then refuses.
    function isCompleteAddress(text) {
        return sourceManager.isProbeAddress(text)
    }

    function addListed(ip, name, deviceIdRaw, numTuners) {
        boxAdded(sourceManager.addBox(ip, name, deviceIdRaw, numTuners))
    }

    function addByAddress() {
        sourceManager.probeBox(ipField.text)
    }

    color: Theme.bg
    palette.windowText: Theme.text
    palette.text: Theme.text
    palette.buttonText: Theme.text

    Connections {
        target: sourceManager
        function onProbeFinished(ip, ok, message, sourceId) {
            root.ipError = ok ? "" : message
            if (ok) {
                ipField.clear()
                root.boxAdded(sourceId)
            }
        }
    }

    // Takes every click that no control takes, so nothing reaches the screens beneath.
    MouseArea {
        anchors.fill: parent
    }

    ViewHeader {
        id: header

        Item {
            Layout.fillWidth: true
        }
        Label {
            objectName: "identityLabel"
            text: qsTr("This app: %1").arg(deviceIdentity.deviceId)
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 12
        }
        ThemedBusyIndicator {
            objectName: "scanBusy"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            visible: root.scanning
            running: root.scanning
        }
        TextButton {
            objectName: "headerRefreshButton"
            enabled: !root.scanning
            text: qsTr("Refresh")
            onClicked: discoveryService.refresh()
        }
    }

    Rectangle {
        id: addBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: addColumn.implicitHeight + 24
        color: Theme.bg

        ColumnLayout {
            id: addColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 6

            RowLayout {
                spacing: 12

                Label {
                    text: qsTr("Add by IP address")
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                InputField {
                    id: ipField
                    objectName: "ipField"
                    Layout.preferredWidth: 180
                    placeholderText: "192.168.1.50"
                    enabled: !sourceManager.probing
                    // A beginning of an IPv4 address: up to three octets with their dots, then
                    // an optional octet; an octet is 0 to 255 without leading zeros.
                    validator: RegularExpressionValidator {
                        regularExpression: /^((0|[1-9]\d?|1\d\d|2[0-4]\d|25[0-5])\.){0,3}(0|[1-9]\d?|1\d\d|2[0-4]\d|25[0-5])?$/
                    }
                    onTextChanged: root.ipError = ""
                    onAccepted: root.addByAddress()
                }
                TextButton {
                    objectName: "ipAddButton"
                    enabled: root.ipComplete && !sourceManager.probing
                    text: qsTr("Add")
                    onClicked: root.addByAddress()
                }
                ThemedBusyIndicator {
                    objectName: "probeBusy"
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    visible: sourceManager.probing
                    running: sourceManager.probing
                }
            }

            Label {
                objectName: "ipErrorLabel"
                visible: root.ipError.length > 0
                text: root.ipError
                textFormat: Text.PlainText
                color: Theme.recording
                font.pixelSize: 13
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.border
        }
    }

    ColumnLayout {
        objectName: "searchingPanel"
        visible: root.scanning && root.deviceCount === 0
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 420)
        spacing: 16

        ThemedBusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            running: parent.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Searching for Orvane devices…")
            font.pixelSize: 16
            opacity: 0.8
        }
    }

    ColumnLayout {
        objectName: "nothingFoundPanel"
        visible: !root.scanning && root.deviceCount === 0
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 420)
        spacing: 12

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No devices found")
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Make sure an Orvane is powered on and connected to the same network as this computer, then try again.")
            font.pixelSize: 13
            opacity: 0.7
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        TextButton {
            objectName: "emptyRefreshButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Refresh")
            onClicked: discoveryService.refresh()
        }
    }

    ListView {
        id: deviceList
        objectName: "deviceList"
        visible: root.deviceCount > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: addBar.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        keyNavigationEnabled: false
        model: remoteDeviceModel
        ScrollBar.vertical: ScrollBar {
            policy: deviceList.contentHeight > deviceList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Item {
            id: row

            required property string name
            required property string ip
            required property string deviceId
            required property string deviceIdRaw
            required property int numTuners
            required property bool hasLibrary
            required property bool added

            readonly property string primaryText: name.length > 0 ? name
                                                  : ip.length > 0 ? ip : deviceId
            readonly property bool actionable: added || hasLibrary

            function activate() {
                if (actionable)
                    root.addListed(ip, name, deviceIdRaw, numTuners)
            }

            width: ListView.view.width
            height: 72

            Rectangle {
                anchors.fill: parent
                color: Theme.text
                opacity: rowArea.containsMouse && row.actionable ? 0.06 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 100 }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
            MouseArea {
                id: rowArea
                objectName: "rowArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: row.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: row.activate()
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Label {
                            objectName: "primaryLabel"
                            text: row.primaryText
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.bold: true
                            elide: Text.ElideRight
                            // Its own width while it fits; the tuner label takes the rest.
                            Layout.maximumWidth: implicitWidth
                        }
                        Label {
                            objectName: "tunerText"
                            Layout.fillWidth: true
                            text: root.tunerLabel(row.numTuners)
                            font.pixelSize: 13
                            opacity: 0.7
                            elide: Text.ElideRight
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Label {
                            objectName: "ipText"
                            visible: row.name.length > 0
                            text: row.ip
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            opacity: 0.7
                        }
                        Label {
                            objectName: "idText"
                            text: qsTr("ID %1").arg(row.deviceId)
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            opacity: 0.7
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }

                Label {
                    objectName: "statusText"
                    Layout.alignment: Qt.AlignVCenter
                    text: row.added ? qsTr("Added")
                                    : row.hasLibrary ? qsTr("Sharing its library")
                                                     : qsTr("Not sharing — turn on library sharing on the box")
                    color: row.added ? Theme.success : Theme.muted
                    font.pixelSize: 13
                }
                TextButton {
                    objectName: "rowAddButton"
                    Layout.alignment: Qt.AlignVCenter
                    visible: !row.added
                    enabled: row.hasLibrary
                    text: qsTr("Add")
                    onClicked: row.activate()
                }
            }
        }
    }
}
