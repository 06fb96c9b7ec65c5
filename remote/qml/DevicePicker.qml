import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Chooses the device Tarsel controls: from the devices discovery found, or by typed address.
Popup {
    id: picker

    // The picker's own buttons, in the remote's colours; `primary` is the one Return triggers.
    component PickerButton: Button {
        id: control
        property bool primary: false
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        font.pixelSize: 12
        contentItem: Text {
            text: control.text
            font: control.font
            color: !control.enabled ? "#5a5a5a" : control.primary ? "#f5871f" : "#f0f0f0"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            implicitHeight: 28
            radius: 4
            color: control.down ? "#3a3a3a" : control.hovered && control.enabled ? "#333333" : "#2a2a2a"
            border.color: control.primary && control.enabled ? "#f5871f" : "#3a3a3a"
        }
    }

    // The room the window leaves the popup; it narrows its padding on a small window.
    readonly property real room: parent ? parent.width - 2 * margins : 292

    function tunerLabel(n) {
        switch (n) {
        case 0: return qsTr("Library Only")
        case 1: return qsTr("One Tuner")
        case 2: return qsTr("Two Tuners")
        case 4: return qsTr("Four Tuners")
        default: return qsTr("%1 Tuners").arg(n)
        }
    }

    function selectDevice(ip, name) {
        keySender.host = ip
        keySender.deviceName = name
        settings.lastDeviceIp = ip
        settings.lastDeviceName = name
        close()
    }

    // A typed address must name one host exactly; anything else stays in the field with the
    // reason under it.
    function connectTyped() {
        if (addressField.text.trim() === "")
            return
        const ip = keySender.canonicalAddress(addressField.text)
        if (ip === "") {
            addressError.text = qsTr("Not an IP address. Enter one like 192.168.1.50.")
            addressField.forceActiveFocus()
            return
        }
        selectDevice(ip, "")
    }

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    margins: 8
    padding: room < 260 ? 12 : 16
    width: Math.min(260 + leftPadding + rightPadding, room)

    onAboutToShow: {
        addressField.text = keySender.host
        addressError.text = ""
        discoveryService.refresh()
    }
    // Typing goes to the address field at once.
    onOpened: addressField.forceActiveFocus()

    background: Rectangle {
        color: "#242424"
        border.color: "#3a3a3a"
        radius: 8
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "pickerTitle"
                Layout.fillWidth: true
                text: qsTr("Orvane devices")
                color: "#d0d0d0"
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                // Not running, the indicator draws nothing; it keeps its place in the row, since a
                // layout inside a closed popup misses a change of `visible`.
                running: discoveryService.scanning
            }
            PickerButton {
                objectName: "refreshButton"
                text: qsTr("Refresh")
                enabled: !discoveryService.scanning
                onClicked: discoveryService.refresh()
            }
        }

        ListView {
            id: deviceList
            objectName: "deviceList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(48, Math.min(192, 48 * count))
            clip: true
            model: remoteDeviceModel

            delegate: AbstractButton {
                id: row
                required property string name
                required property string ip
                required property string deviceModel
                required property int numTuners

                width: ListView.view.width
                height: 48
                hoverEnabled: true
                onClicked: picker.selectDevice(ip, name)
                // Tab reaches the rows; Return and Enter choose one like Space.
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()

                background: Rectangle {
                    color: row.hovered ? "#333333" : "transparent"
                    radius: 4
                    border.width: row.visualFocus ? 2 : 0
                    border.color: "#f5871f"
                }
                contentItem: Column {
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 6
                    spacing: 2
                    Text {
                        width: row.width - 16
                        text: row.name !== "" ? row.name : qsTr("(unnamed)")
                        textFormat: Text.PlainText
                        color: "#f0f0f0"
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    Text {
                        width: row.width - 16
                        text: row.ip + "  \u00b7  " + picker.tunerLabel(row.numTuners)
                        textFormat: Text.PlainText
                        color: "#8a8a8a"
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }
                }
            }

            Text {
                anchors.centerIn: parent
                visible: deviceList.count === 0
                text: discoveryService.scanning ? qsTr("scanning\u2026") : qsTr("no devices found")
                color: "#707070"
                font.pixelSize: 12
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: "#3a3a3a"
        }

        Text {
            Layout.fillWidth: true
            text: qsTr("Or enter an IP address")
            color: "#d0d0d0"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: addressField
                objectName: "addressField"
                Layout.fillWidth: true
                placeholderText: "192.168.1.50"
                color: "white"
                background: Rectangle {
                    color: "#1a1a1a"
                    radius: 4
                    border.color: addressField.activeFocus ? "#f5871f" : "#3a3a3a"
                }
                onAccepted: picker.connectTyped()
                onTextEdited: addressError.text = ""
            }
            PickerButton {
                objectName: "connectButton"
                primary: true
                text: qsTr("Connect")
                enabled: addressField.text.trim() !== ""
                onClicked: picker.connectTyped()
            }
        }

        Text {
            id: addressError
            objectName: "addressError"
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            color: "#e0675c"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        PickerButton {
            objectName: "cancelButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Cancel")
            onClicked: picker.close()
        }
    }
}
