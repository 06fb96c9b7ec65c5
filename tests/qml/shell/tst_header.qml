import QtQuick
import QtTest
import "qrc:/qml"

// The header at the window's narrowest and at a common width, with a stream playing from a box
// whose name is short or very long: the name gives way, the controls beside it never do.
Item {
    id: host
    width: 1280
    height: 200

    Component {
        id: tabsComponent
        SourceTabs {}
    }

    TestCase {
        id: tc
        name: "Header"
        when: windowShown

        readonly property string streamHost: "127.0.13.21"
        readonly property string otherHost: "127.0.13.22"

        function init() {
            fixture.takeWarnings()
        }

        function cleanup() {
            fakeRemotePlayback.setSession("", 0)
            while (sourceManager.firstBoxId() !== "")
                sourceManager.removeBox(sourceManager.firstBoxId())
            compare(fixture.takeWarnings(), [], "no QML warnings")
        }

        function test_controlsStayInside_data() {
            const longName = "Living Room ".repeat(25)
            const rows = []
            for (const width of [960, 1280]) {
                rows.push({tag: width + ", short name", width: width, name: "Den", cut: width >= 1280 ? false : undefined})
                rows.push({tag: width + ", 300 characters", width: width, name: longName.substring(0, 300), cut: true})
            }
            return rows
        }

        function test_controlsStayInside(data) {
            sourceManager.addBox(streamHost, data.name, "e13a00000021", 2)
            sourceManager.addBox(otherHost, "Attic", "e13b00000022", 4)
            const tabs = createTemporaryObject(tabsComponent, host, {width: data.width})
            verify(tabs)
            fakeRemotePlayback.setSession(streamHost, 3)
            waitForItemPolished(tabs)
            wait(20)

            for (const name of ["disconnectButton", "activityButton", "moreButton"]) {
                const item = findChild(tabs, name)
                verify(item, name)
                verify(item.visible, name + " visible")
                const r = item.mapToItem(tabs, 0, 0, item.width, item.height)
                verify(r.x >= 0 && r.x + r.width <= tabs.width,
                       name + " spans " + r.x + ".." + (r.x + r.width) + " of " + tabs.width)
                verify(item.width >= item.implicitWidth - 0.5,
                       name + " squeezed to " + item.width + " of " + item.implicitWidth)
            }
            // The long name is cut short in the pill (a short one has room at 1280), never the
            // words around it.
            const text = findChild(tabs, "streamingText")
            compare(text.text, "Streaming from " + data.name)
            if (data.cut !== undefined)
                compare(text.truncated, data.cut)
            const pill = findChild(tabs, "streamingPill")
            const tab = findChild(tabs, "tab:box:e13a00000021")
            verify(pill.x >= tab.x + tab.width, "the pill sits right of the tabs")
            // At 1280 the pill's name gives way before any tab's does.
            if (data.width >= 1280)
                for (const name of ["tab:local", "tab:box:e13a00000021", "tab:box:e13b00000022", "tab:add"]) {
                    const t = findChild(tabs, name)
                    // (within the pixel the layout rounds to)
                    verify(Math.abs(t.width - Math.min(t.implicitWidth, 220)) <= 1,
                           name + " is " + t.width + " wide of " + Math.min(t.implicitWidth, 220))
                }
        }

        // The box tab's menu without a mouse: the Menu key or Shift+F10 on the focused tab
        // opens it under the tab; This Computer has no menu.
        function test_menuFromTheKeyboard_data() {
            return [
                {tag: "Menu key", key: Qt.Key_Menu, modifiers: Qt.NoModifier, tab: "box", opens: true},
                {tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier, tab: "box", opens: true},
                {tag: "F10 alone", key: Qt.Key_F10, modifiers: Qt.NoModifier, tab: "box", opens: false},
                {tag: "This Computer", key: Qt.Key_Menu, modifiers: Qt.NoModifier, tab: "local", opens: false}
            ]
        }

        function test_menuFromTheKeyboard(data) {
            sourceManager.addBox(streamHost, "Den", "e13a00000021", 2)
            const tabs = createTemporaryObject(tabsComponent, host, {width: 1280})
            waitForItemPolished(tabs)
            const tab = findChild(tabs, data.tab === "box" ? "tab:box:e13a00000021" : "tab:local")
            const menu = findChild(tabs, "boxMenu")
            tab.forceActiveFocus()
            keyClick(data.key, data.modifiers)
            if (!data.opens) {
                wait(50)
                verify(!menu.visible)
                return
            }
            tryCompare(menu, "opened", true)
            compare(menu.sourceId, "box:e13a00000021")
            compare(menu.displayName, "Den")
            const at = tab.mapToItem(null, 0, tab.height)
            const menuAt = menu.contentItem.mapToItem(null, 0, 0)
            verify(Math.abs(menuAt.y - at.y) < 12, "the menu opens under the tab")
            menu.close()
            tryCompare(menu, "visible", false)
        }
    }
}
