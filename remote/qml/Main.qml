import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window

    // The keyboard map: each entry lists its key sequences and the key string they send.
    // Left and Right are not here: the hold-to-seek handler owns them.
    readonly property var keyShortcuts: {
        const map = [
            { sequences: ["Up"], keys: "up" },
            { sequences: ["Down"], keys: "down" },
            { sequences: ["Return", "Enter"], keys: "ok" },
            { sequences: [".", "Num+."], keys: "." },
            { sequences: ["Backspace", "X"], keys: "back" },
            { sequences: ["G"], keys: "guide" },
            { sequences: ["I"], keys: "info" },
            { sequences: ["Z"], keys: "zap" },
            { sequences: ["M"], keys: "menu" },
            { sequences: ["D"], keys: "dvr" },
            { sequences: ["L"], keys: "live" },
            { sequences: ["R"], keys: "record" },
            { sequences: ["B"], keys: "ba" },
            { sequences: ["P"], keys: "POWER" },
            { sequences: ["N"], keys: "ON" },
            { sequences: ["F"], keys: "OFF" },
            { sequences: ["V"], keys: "mute" }
        ]
        for (let digit = 0; digit <= 9; ++digit)
            map.push({ sequences: [String(digit), "Num+" + digit], keys: "#" + digit })
        return map
    }

    width: 340
    height: 920
    minimumWidth: 220
    minimumHeight: 560
    visible: true
    title: "Tarsel"
    color: "#0f0f0f"

    onActiveChanged: {
        if (!active)
            seekKeys.abort()
    }

    Component.onCompleted: {
        if (keySender.host === "")
            picker.open()
    }

    Instantiator {
        model: window.keyShortcuts
        delegate: Shortcut {
            required property var modelData
            sequences: modelData.sequences
            context: Qt.ApplicationShortcut
            enabled: !picker.visible
            onActivated: {
                seekKeys.confirmRelease()
                keySender.sendKey(modelData.keys)
            }
        }
    }

    Item {
        id: deviceBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        height: 24

        Text {
            objectName: "deviceLabel"
            anchors.left: parent.left
            anchors.right: gear.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: keySender.host === "" ? qsTr("no device configured")
                : keySender.deviceName !== "" ? keySender.deviceName : keySender.host
            textFormat: Text.PlainText
            color: keySender.host !== "" ? "#8a8a8a" : "#c98a2e"
            font.pixelSize: 12
            elide: Text.ElideRight
        }

        AbstractButton {
            id: gear
            objectName: "gear"
            anchors.right: parent.right
            width: 24
            height: 24
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            onClicked: picker.open()
            contentItem: Text {
                text: Glyphs.settings
                textFormat: Text.PlainText
                font.family: "Material Symbols Rounded"
                font.pixelSize: 18
                color: gear.hovered ? "#d0d0d0" : "#8a8a8a"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The remote area. It holds the keyboard focus and turns Left and Right into tap-or-seek:
    // a tap goes out on release, a hold of 400 ms becomes "rew down"/"ff down" until released.
    Item {
        id: seekKeys
        objectName: "seekKeys"

        property string heldKey: ""
        property bool seeking: false
        property double pressedAt: 0
        // The held arrow's release arrived and waits out its grace.
        property bool releasePending: false
        readonly property int holdMs: 400

        function seekCommand(key) {
            return key === "left" ? "rew" : "ff"
        }

        function press(key) {
            if (heldKey === key && releasePending) {
                // The release just before was half of an auto-repeat pair: the key is still held.
                releasePending = false
                releaseGrace.stop()
                if (!seeking) {
                    holdTimer.interval = Math.max(1, holdMs - (Date.now() - pressedAt))
                    holdTimer.start()
                }
                return
            }
            confirmRelease()
            if (heldKey !== "")
                return
            heldKey = key
            seeking = false
            pressedAt = Date.now()
            holdTimer.interval = holdMs
            holdTimer.restart()
        }

        // X delivers auto-repeat as release/press pairs, not always flagged as repeats: a release
        // counts only once no press of the same key follows within a short grace.
        function release(key) {
            if (heldKey !== key || releasePending)
                return
            holdTimer.stop()
            releasePending = true
            releaseGrace.restart()
        }

        // Ends the hold whose release is waiting out its grace, at once; another key pressed
        // means the arrow really was released.
        function confirmRelease() {
            if (!releasePending)
                return
            releasePending = false
            releaseGrace.stop()
            keySender.sendKey(seeking ? seekCommand(heldKey) + " up" : heldKey)
            heldKey = ""
            seeking = false
        }

        function abort() {
            if (releasePending) {
                confirmRelease()
                return
            }
            holdTimer.stop()
            if (seeking)
                keySender.sendKey(seekCommand(heldKey) + " up")
            heldKey = ""
            seeking = false
        }

        anchors.top: deviceBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        focus: true

        Keys.onPressed: (event) => {
            if (picker.visible || event.isAutoRepeat)
                return
            if (event.key === Qt.Key_Left) {
                press("left")
                event.accepted = true
            } else if (event.key === Qt.Key_Right) {
                press("right")
                event.accepted = true
            }
        }
        Keys.onReleased: (event) => {
            if (event.isAutoRepeat)
                return
            if (event.key === Qt.Key_Left) {
                release("left")
                event.accepted = true
            } else if (event.key === Qt.Key_Right) {
                release("right")
                event.accepted = true
            }
        }

        Timer {
            id: releaseGrace
            objectName: "releaseGrace"
            interval: 40
            onTriggered: seekKeys.confirmRelease()
        }

        Timer {
            id: holdTimer
            objectName: "seekHoldTimer"
            interval: seekKeys.holdMs
            onTriggered: {
                seekKeys.seeking = true
                keySender.sendKey(seekKeys.seekCommand(seekKeys.heldKey) + " down")
            }
        }

        RemoteBody {
            id: remoteBody
            objectName: "remoteBody"
            anchors.centerIn: parent
            width: 300
            height: 1000
            scale: Math.min(seekKeys.width / 300, seekKeys.height / 1000)
        }
    }

    // How much of the window lies below the bottom of its screen's free area (a window taller
    // than the screen, or moved partly off it), within which a message would not be seen.
    readonly property int hiddenBelow: Math.max(0, Math.min(height - 80,
        y + height - (Screen.virtualY + Screen.desktopAvailableHeight)))

    Rectangle {
        id: toast
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Always inside the visible part of the window.
        anchors.bottomMargin: 18 + window.hiddenBelow
        width: toastText.width + 24
        height: toastText.height + 12
        radius: Math.min(height / 2, 14)
        color: "#b3271e"
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Text {
            id: toastText
            objectName: "toastText"
            anchors.centerIn: parent
            // Long reasons wrap within the window, however narrow it is.
            width: Math.min(implicitWidth, window.width - 48)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
        }

        Timer {
            id: toastTimer
            objectName: "toastTimer"
            interval: 2500
            onTriggered: toast.opacity = 0
        }
    }

    Connections {
        target: keySender
        function onKeyFailed(keys, reason) {
            toastText.text = reason
            toast.opacity = 0.95
            toastTimer.restart()
        }
    }

    DevicePicker {
        id: picker
        objectName: "picker"
        onVisibleChanged: {
            if (visible)
                seekKeys.abort()
        }
        onClosed: seekKeys.forceActiveFocus()
    }
}
