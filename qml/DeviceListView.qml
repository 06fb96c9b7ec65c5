import QtQuick
import QtQuick.Controls

// The Add tab: devices found on the network, and adding one by its address.
Rectangle {
    id: root
    color: "#000000"

    property string ipError: ""
    readonly property bool ipComplete: false
    readonly property bool scanning: discoveryService.scanning
    readonly property int deviceCount: remoteDeviceModel.count

    signal boxAdded(string sourceId)

    function tunerLabel(n) {
        switch (n) {
        case 0: return qsTr("Library Only")
        case 1: return qsTr("One Tuner")
        case 2: return qsTr("Two Tuners")
        case 4: return qsTr("Four Tuners")
        default: return qsTr("%1 Tuners").arg(n)
        }
    }
}
