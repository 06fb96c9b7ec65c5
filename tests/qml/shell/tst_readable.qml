import QtQuick
import QtQuick.Window
import QtTest
import Ombrel 1.0

// What the scene draws under the controls style the program loads here: every menu's labels
// against its panel, and a progress bar's done part against its track.
TestCase {
    id: tc
    name: "Readable"
    width: 1200
    height: 700
    when: windowShown

    property var main: null

    Component {
        id: windowComponent
        Window {
            width: 1200
            height: 700
            visible: true
        }
    }

    // WCAG's relative luminance and contrast ratio of two colours.
    function luminance(c) {
        const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    // Every menu in the scene, found by what a menu has: items to pop up by index.
    function menusUnder(root) {
        const found = []
        const seen = new Set()
        const walk = function(o) {
            if (!o || seen.has(o))
                return
            seen.add(o)
            if (typeof o.popup === "function" && typeof o.itemAt === "function" && o.contentModel !== undefined)
                found.push(o)
            for (const list of [o.data, o.contentData])
                if (list)
                    for (let i = 0; i < list.length; ++i)
                        walk(list[i])
        }
        walk(root)
        return found
    }

    function init() {
        fixture.takeWarnings()
        fakeRemotePlayback.setSession("", 0)
        const component = Qt.createComponent("qrc:/qml/Ombrel/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const win = createTemporaryObject(windowComponent, tc)
        main = createTemporaryObject(component, win.contentItem, {width: win.width, height: win.height})
        verify(main)
    }

    function cleanup() {
        activity.clearFinished()
        main = null
        compare(fixture.takeWarnings(), [], "no QML warnings")
    }

    function test_menus() {
        const menus = menusUnder(main)
        const names = menus.map(m => m.objectName).sort()
        compare(names, ["appMenu", "boxMenu"])
        for (const menu of menus) {
            menu.popup(0, 0)
            tryCompare(menu, "opened", true)
            const panel = menu.background.color
            verify(luminance(panel) < 0.1, menu.objectName + ": a dark panel, not " + panel)
            let labels = 0
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.text === undefined || !item.contentItem || item.contentItem.color === undefined)
                    continue   // a separator
                ++labels
                const where = menu.objectName + " " + item.text
                verify(contrast(item.contentItem.color, panel) >= 4.5, where + " on the panel")
                // Hovered or reached by the keyboard, on its highlight.
                menu.currentIndex = i
                verify(item.highlighted, where)
                const back = item.background.color.a > 0 ? item.background.color : panel
                verify(contrast(item.contentItem.color, back) >= 4.5, where + " highlighted")
                compare(item.font.family, "Fira Sans", where)
            }
            verify(labels >= 2, menu.objectName)
            menu.close()
            tryCompare(menu, "visible", false)
        }
    }

    Component {
        id: barComponent
        ThemedProgressBar { from: 0; to: 1 }
    }

    // The done part is the bright one: 88 % must not read as 12 %.
    function test_progressBar_data() {
        return [
            {tag: "determinate", indeterminate: false},
            {tag: "indeterminate", indeterminate: true}
        ]
    }

    function test_progressBar(data) {
        const bar = createTemporaryObject(barComponent, main, {value: 0.88, indeterminate: data.indeterminate, width: 300})
        verify(bar)
        const fill = bar.contentItem.color
        const track = bar.background.color
        verify(luminance(fill) > luminance(track), "the done part " + fill + " is brighter than the rest " + track)
        verify(contrast(fill, track) >= 3, "done " + fill + " against the rest " + track)
    }

    Component {
        id: busyComponent
        ThemedBusyIndicator { running: true }
    }

    // A busy indicator on the scene's black can be seen.
    function test_busyIndicator() {
        const busy = createTemporaryObject(busyComponent, main)
        verify(busy)
        verify(contrast(busy.contentItem.pen, Qt.color("#000000")) >= 4.5, "pen " + busy.contentItem.pen)
        verify(contrast(busy.contentItem.fill, Qt.color("#000000")) >= 4.5, "fill " + busy.contentItem.fill)
    }

    // The activity drawer's running job shows its bar the same way round.
    function test_drawerBar() {
        activity.exportAccepted("/lib/bar1", "Harbor Lights", "/exports")
        activity.exportStarted("/lib/bar1", "/exports")
        const drawer = findChild(main, "drawer")
        tryVerify(function() { return findChild(drawer, "bar") !== null })
        const bar = findChild(drawer, "bar")
        verify(luminance(bar.contentItem.color) > luminance(bar.background.color))
        verify(contrast(bar.contentItem.color, bar.background.color) >= 3)
        activity.exportEnded("/lib/bar1", 1, "stopped")
    }

    // Popups live in the window's overlay, outside the shell that sets the font: each sets it.
    function test_popupFonts() {
        for (const name of ["renamePopup", "permanentPopup", "quitPopup", "detailsPopup", "helpPopup",
                            "aboutPopup", "resumePopup", "playlistGenPopup"]) {
            const maker = findChild(main, name + "Maker")
            verify(maker, name)
            const popup = maker.get()
            verify(popup, name)
            compare(popup.font.family, "Fira Sans", name)
        }
    }
}
