import QtQuick
import QtTest
import Ombrel 1.0

// The help text and about block, the Help screen that shows both, and the two popups that show
// them over a playing video.
Item {
    id: host
    width: 1000
    height: 700

    Component { id: helpTextComponent; HelpText { width: 600 } }
    Component { id: aboutComponent; AboutContent { width: 400 } }
    Component { id: screenComponent; HelpView {} }
    Component { id: helpPopupComponent; HelpPopup {} }
    Component { id: aboutPopupComponent; AboutPopup {} }

    // Stands in for the scene's root item, which the popups are centred in.
    Item {
        id: scene
        width: 1000
        height: 700
    }

    TestCase {
        id: tc
        name: "Help"
        when: windowShown

        function init() {
            mainWindow.clearCalls()
            mainWindow.modalOpen = false
            bridge.set("currentMedia", "")
            scene.width = 1000
            scene.height = 700
        }

        function cleanup() {
            wait(0)
            compare(fixture.takeWarnings(), [])
        }

        function named(parentItem, name) {
            const found = findChild(parentItem, name)
            verify(found, "no item named " + name)
            return found
        }

        // ---- help text ----

        function test_helpTextIntro() {
            const text = createTemporaryObject(helpTextComponent, host)
            compare(text.intro, "<b>Ombrel</b> — watch, download and convert your Orvane recordings.")
            verify(text.text.startsWith("<p style='margin:0'>" + text.intro
                                        + "</p><p style='margin-top:20px; margin-bottom:0'><b>Getting around</b></p>"),
                   text.text.substring(0, 200))
            const withIntro = text.contentHeight

            text.showIntro = false
            verify(text.text.startsWith("<p style='margin:0'><b>Getting around</b></p><ul"), text.text.substring(0, 100))
            verify(text.text.indexOf("watch, download and convert") < 0)
            verify(text.contentHeight < withIntro)
        }

        function test_helpTextKeys() {
            const text = createTemporaryObject(helpTextComponent, host)
            verify(text.text.indexOf("Ctrl+F: search · Ctrl+O: open a file · Ctrl+Q: quit · F1: help</p>") > 0)
            verify(text.text.indexOf("%1") < 0 && text.text.indexOf("%2") < 0 && text.text.indexOf("%3") < 0)
            // The trash by the window's name for it.
            verify(text.text.indexOf("or a local one to the Trash. <b>Undo</b>") > 0)
            verify(text.text.indexOf("%4") < 0 && text.text.indexOf("Recycle Bin") < 0)
            // Ten items, each 6 px from the next.
            compare(text.text.split("<li style='margin-bottom:6px'>").length - 1, 10)
            compare(text.textFormat, Text.RichText)
            compare(text.wrapMode, Text.WordWrap)
        }

        // ---- about block ----

        function test_aboutContent() {
            const about = createTemporaryObject(aboutComponent, host)
            const icon = named(about, "aboutIcon")
            const name = named(about, "aboutName")
            // The program sets its version from the build; the line shows whatever it is.
            verify(/^[0-9]+\.[0-9]+\.[0-9]+$/.test(Qt.application.version))
            compare(named(about, "aboutVersion").text, "Version " + Qt.application.version)
            verify(icon.visible)
            compare(icon.height, 64)
            verify(name.y >= 64 + 12)

            about.showIcon = false
            waitForRendering(about)
            verify(!icon.visible)
            compare(name.y, 0)
        }

        // ---- Help screen ----

        function makeScreen(width, height) {
            const screen = createTemporaryObject(screenComponent, host,
                                                 {width: width, height: height, visible: false})
            verify(screen)
            return screen
        }

        // The scroll position that puts the about card at the top, within the content's range.
        function aboutTop(screen) {
            const flick = named(screen, "body")
            const top = named(screen, "aboutCard").mapToItem(flick.contentItem, 0, 0).y
            return Math.max(0, Math.min(top, flick.contentHeight - flick.height))
        }

        function test_shownAgainStartsAtTheTop() {
            const screen = makeScreen(1000, 700)
            screen.visible = true
            const flick = named(screen, "body")
            waitForRendering(screen)
            verify(flick.contentHeight > flick.height)
            flick.contentY = 300
            screen.visible = false
            screen.visible = true
            compare(flick.contentY, 0)
        }

        // About as the shell asks for it: the screen is made visible and showAbout() called in
        // the same turn; the scroll follows once the screen has been laid out.
        function test_showAbout_data() {
            return [
                {tag: "short view: the card at the top", height: 240, at: "card"},
                {tag: "content ends within the view: as far as it goes", height: 700, at: "end"},
                {tag: "everything fits: stays at the top", height: 4000, at: "top"},
            ]
        }
        function test_showAbout(data) {
            const screen = makeScreen(1000, data.height)
            const flick = named(screen, "body")
            screen.visible = true
            screen.showAbout()
            compare(flick.contentY, 0)
            if (data.at !== "top")
                tryVerify(() => flick.contentY > 0)
            // Whatever layout was still to come has come.
            verify(fixture.polished(screen))
            const card = named(screen, "aboutCard").mapToItem(flick.contentItem, 0, 0).y
            if (data.at === "card")
                compare(flick.contentY, card)
            else if (data.at === "end")
                compare(flick.contentY, flick.contentHeight - flick.height)
            else
                compare(flick.contentY, 0)
        }

        function test_showAboutWhileShowingScrollsFromWhereItIs() {
            const screen = makeScreen(1000, 300)
            const flick = named(screen, "body")
            screen.visible = true
            waitForRendering(screen)
            flick.contentY = 40
            let wentToTop = false
            flick.contentYChanged.connect(function () { if (flick.contentY === 0) wentToTop = true })
            screen.showAbout()
            tryCompare(flick, "contentY", aboutTop(screen))
            verify(!wentToTop)
        }

        function test_cardWidth_data() {
            return [
                {tag: "narrow", width: 600, card: 552},
                {tag: "wide", width: 1200, card: 720},
            ]
        }
        function test_cardWidth(data) {
            const screen = makeScreen(data.width, 700)
            screen.visible = true
            for (const name of ["helpCard", "aboutCard"]) {
                const card = named(screen, name)
                compare(card.width, data.card)
                compare(card.mapToItem(screen, 0, 0).x, 24)
            }
        }

        function test_buttons() {
            const screen = makeScreen(1000, 300)
            screen.visible = true
            const back = named(screen, "backToVideo")
            verify(!back.visible)
            bridge.set("currentMedia", "file:///tmp/rec/master.m3u8")
            verify(back.visible)
            mouseClick(back)

            screen.showAbout()
            const guide = named(screen, "userGuide")
            tryCompare(named(screen, "body"), "contentY", aboutTop(screen))
            waitForRendering(screen)
            mouseClick(guide)
            compare(mainWindow.calls, ["requestToggleLibrary()", "openUserGuide()"])
        }

        // ---- popups ----

        function test_popupSize_data() {
            return [
                {tag: "help, wide window", popup: helpPopupComponent, width: 1000, height: 2000, expectWidth: 560},
                {tag: "help, narrow window", popup: helpPopupComponent, width: 500, height: 2000, expectWidth: 436},
                {tag: "about, wide window", popup: aboutPopupComponent, width: 1000, height: 700, expectWidth: 380},
                {tag: "about, narrow window", popup: aboutPopupComponent, width: 400, height: 700, expectWidth: 336},
            ]
        }
        function test_popupSize(data) {
            scene.width = data.width
            scene.height = data.height
            const popup = createTemporaryObject(data.popup, scene)
            popup.open()
            tryVerify(() => popup.opened)
            compare(popup.width, data.expectWidth)
            // As tall as its content, and centred.
            waitForRendering(popup.contentItem)
            verify(popup.height > 200)
            verify(popup.height < data.height - 64)
            compare(popup.height, popup.contentHeight + 48)
            compare(popup.x, (data.width - popup.width) / 2)
            compare(popup.y, (data.height - popup.height) / 2)
            popup.close()
        }

        function test_helpPopupInAShortWindowScrolls() {
            scene.width = 960
            scene.height = 600
            const popup = createTemporaryObject(helpPopupComponent, scene)
            popup.open()
            tryVerify(() => popup.opened)
            tryCompare(popup, "height", 600 - 64)
            compare(popup.y, 32)
            const scroller = named(popup.contentItem, "helpScroller")
            verify(scroller.contentHeight > scroller.height)
            // Title and Close inside the popup.
            const close = named(popup.contentItem, "closeButton")
            const bottom = close.mapToItem(scene, 0, close.height).y
            verify(bottom <= popup.y + popup.height - 24, bottom)
            popup.close()
        }

        // Each way of closing either popup, and the modal flag that the window's Esc waits on.
        function test_popupCloses_data() {
            const rows = []
            for (const p of [{name: "help", component: helpPopupComponent}, {name: "about", component: aboutPopupComponent}])
                for (const how of ["escape", "outside", "close button"])
                    rows.push({tag: p.name + ", " + how, popup: p.component, how: how})
            return rows
        }
        function test_popupCloses(data) {
            const focusHolder = createTemporaryQmlObject("import QtQuick; Item { focus: true }", scene)
            focusHolder.forceActiveFocus()
            const popup = createTemporaryObject(data.popup, scene)
            compare(mainWindow.modalOpen, false)
            popup.open()
            tryVerify(() => popup.opened)
            compare(mainWindow.modalOpen, true)
            verify(popup.activeFocus)
            // Opening it again changes nothing.
            popup.open()
            verify(popup.opened)

            if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.how === "outside")
                mouseClick(scene, 5, 5)
            else
                mouseClick(named(popup.contentItem, "closeButton"))
            tryVerify(() => !popup.visible)
            compare(mainWindow.modalOpen, false)
            verify(focusHolder.activeFocus)
        }

        function test_popupsShowTheSharedContent() {
            const help = createTemporaryObject(helpPopupComponent, scene)
            help.open()
            tryVerify(() => help.opened)
            const text = findChild(help.contentItem, "")
            let found = null
            const stack = [help.contentItem]
            while (stack.length > 0 && !found) {
                const item = stack.pop()
                if (item.showIntro !== undefined)
                    found = item
                for (let i = 0; i < item.children.length; ++i)
                    stack.push(item.children[i])
            }
            verify(found, "no help text in the help popup")
            verify(found.showIntro)
            help.close()

            const about = createTemporaryObject(aboutPopupComponent, scene)
            about.open()
            tryVerify(() => about.opened)
            verify(named(about.contentItem, "aboutIcon").visible)
            compare(named(about.contentItem, "aboutVersion").text, "Version " + Qt.application.version)
            about.close()
        }
    }
}
