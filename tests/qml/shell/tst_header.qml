import QtQuick
import QtTest
import Ombrel 1.0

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
            verify(fixture.polished(tabs))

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
                // Keys are handled as they come: a menu the key opened would be showing now.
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

        // Names are cut only where the header runs short, and then only the widest: a tab under
        // the common cap keeps its whole name, and the room left over is less than a pixel a tab.
        function test_namesCutOnlyWhereShort_data() {
            return [
                {tag: "1100, streaming", width: 1100, streaming: true},
                {tag: "1280, streaming", width: 1280, streaming: true},
                {tag: "960", width: 960, streaming: false},
                {tag: "1600", width: 1600, streaming: false},
            ]
        }

        function test_namesCutOnlyWhereShort(data) {
            sourceManager.addBox(streamHost, "Kitchen", "e13a00000021", 2)
            sourceManager.addBox(otherHost, "Attic", "e13b00000022", 4)
            sourceManager.addBox("127.0.13.23", "Living Room Downstairs", "e13b00000023", 4)
            const tabs = createTemporaryObject(tabsComponent, host, {width: data.width})
            if (data.streaming)
                fakeRemotePlayback.setSession(streamHost, 3)
            verify(fixture.polished(tabs))
            const names = ["tab:local", "tab:box:e13a00000021", "tab:box:e13b00000022",
                           "tab:box:e13b00000023", "tab:add"]
            let capped = 0
            let widest = 0
            for (const name of names) {
                const t = findChild(tabs, name)
                const label = findChild(t, "tabName")
                // (at most 220 wide, the header's longest name is cut whatever the room)
                verify(!label.truncated || t.width < Math.ceil(t.implicitWidth),
                       name + " is cut at its own width " + t.width)
                if (t.width < t.ownWidth) {
                    ++capped
                    widest = Math.max(widest, t.width)
                }
            }
            for (const name of names) {
                const t = findChild(tabs, name)
                if (capped > 0)
                    verify(t.width <= widest, name + " is wider than a tab that was cut")
            }
            if (capped > 0)
                verify(findChild(tabs, "tabSpacer").width < names.length,
                       "names were cut with room left")
        }

        // A box's tab keeps its place and width when its Offline note or its badge comes or goes,
        // or when another tab is selected; so does every tab after it.
        function test_tabsKeepTheirPlaces_data() {
            return [
                {tag: "Offline", change: {note: "Offline", dimmed: true}},
                {tag: "badge", change: {badgeCount: 7}},
                {tag: "three-digit badge", change: {badgeCount: 250}},
                {tag: "selected", change: {selected: true}},
            ]
        }

        function test_tabsKeepTheirPlaces(data) {
            sourceManager.addBox(streamHost, "Kitchen", "e13a00000021", 2)
            sourceManager.addBox(otherHost, "Attic", "e13b00000022", 4)
            const tabs = createTemporaryObject(tabsComponent, host, {width: 1280})
            waitForItemPolished(tabs)
            const names = ["tab:local", "tab:box:e13a00000021", "tab:box:e13b00000022", "tab:add",
                           "activityButton"]
            const spans = () => names.map(n => {
                const t = findChild(tabs, n)
                return Math.round(t.x) + "+" + Math.round(t.width)
            })
            const before = spans()
            const tab = findChild(tabs, "tab:box:e13a00000021")
            for (const key in data.change)
                tab[key] = data.change[key]
            verify(fixture.polished(tabs))
            compare(spans(), before)
            verify(!findChild(tab, "tabName").truncated)
        }

    }
}
