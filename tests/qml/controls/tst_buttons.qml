import QtQuick
import QtQuick.Controls
import QtTest
import Ombrel 1.0

// The shared slab buttons: white labels on fixed fills whatever the palette, the disabled
// fade, and tooltips only when there is text for them.
Item {
    id: root
    width: 600
    height: 400

    // A light scheme of the kind the system may hand to the controls.
    palette.buttonText: "black"
    palette.button: "#f0f0f0"
    palette.highlight: "#ff00ff"
    palette.brightText: "black"

    Component { id: iconComp; IconButton { glyph: Glyphs.play } }
    Component { id: textComp; TextButton { text: "Delete" } }
    Component { id: labeledComp; LabeledButton { text: "Download"; glyph: Glyphs.download } }

    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            fixture.takeWarnings()
        }
        function cleanup() {
            compare(fixture.takeWarnings(), [])
        }

        function labelColor(button) {
            if (button.contentItem.color !== undefined)
                return button.contentItem.color
            return button.contentItem.children[1].color
        }

        function test_look_data() {
            return [
                { tag: "icon", comp: iconComp, w: 40, h: 32, rest: "#404040", lit: "#585858" },
                { tag: "text", comp: textComp, w: 98, h: 32, rest: "#404040", lit: "#585858" },
                { tag: "text highlighted", comp: textComp, highlighted: true, w: 98, h: 32,
                  rest: "#005fb8", lit: "#0a72c8" },
                { tag: "labeled", comp: labeledComp, w: -1, h: 32, rest: "#404040", lit: "#585858" },
            ]
        }
        function test_look(data) {
            const b = createTemporaryObject(data.comp, root, { x: 100, y: 100 })
            if (data.highlighted)
                b.highlighted = true
            if (data.w > 0)
                compare(b.implicitWidth, data.w)
            verify(b.implicitHeight >= data.h)
            compare(b.background.radius, 4)
            compare(b.background.color, data.rest)
            compare(labelColor(b), "#ffffff")
            compare(b.opacity, 1.0)

            mouseMove(b, b.width / 2, b.height / 2)
            tryCompare(b, "hovered", true)
            compare(b.background.color, data.lit)
            mousePress(b)
            compare(b.background.color, data.lit)
            mouseRelease(b)

            const ring = findChild(b.background, "focusRing")
            verify(!ring.visible, "the mouse's focus shows no frame")
            b.focus = false
            b.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible, "the keyboard focus frame stays")
            b.focus = false

            b.enabled = false
            compare(b.opacity, 0.45)
            compare(b.background.color, data.rest, "a disabled button does not light up under the pointer")
            compare(labelColor(b), "#ffffff")
            mouseMove(root, 1, 1)
        }

        function test_iconGlyphFont() {
            const b = createTemporaryObject(iconComp, root)
            compare(b.text, Glyphs.play)
            compare(b.font.family, "Material Symbols Rounded")
            compare(b.font.pixelSize, 20)
            // Swapping the glyph keeps the size, so a row never reflows.
            b.glyph = Glyphs.pause
            compare(b.implicitWidth, 40)
            compare(b.implicitHeight, 32)
        }

        function test_labeledContent() {
            const b = createTemporaryObject(labeledComp, root)
            compare(b.leftPadding, 10)
            compare(b.rightPadding, 12)
            const row = b.contentItem
            compare(row.spacing, 6)
            compare(row.children[0].text, Glyphs.download)
            compare(row.children[0].font.family, "Material Symbols Rounded")
            compare(row.children[0].font.pixelSize, 18)
            compare(row.children[1].text, "Download")
            compare(row.children[0].color, "#ffffff")
        }

        function test_tooltip_data() {
            return [
                { tag: "icon with tooltip", comp: iconComp, tip: "Play", shown: true },
                { tag: "icon without tooltip", comp: iconComp, tip: "", shown: false },
                { tag: "labeled with tooltip", comp: labeledComp, tip: "Save it", shown: true },
                { tag: "labeled without tooltip", comp: labeledComp, tip: "", shown: false },
                { tag: "disabled icon", comp: iconComp, tip: "Play", shown: false, disabled: true },
                { tag: "markup shown as it stands", comp: labeledComp, tip: "<b>Den</b> & <i>Attic</i>", shown: true },
            ]
        }
        function test_tooltip(data) {
            const b = createTemporaryObject(data.comp, root, { x: 200, y: 200, tooltip: data.tip })
            if (data.disabled)
                b.enabled = false
            const tip = findChild(b, "toolTip")
            verify(tip)
            compare(tip.delay, 500)
            // Without the delay a bubble asked for opens at once, so its absence shows at once.
            if (!data.shown)
                tip.delay = 0
            mouseMove(b, b.width / 2, b.height / 2)
            verify(!tip.visible, data.shown ? "no bubble before the delay" : "no bubble")
            if (data.shown) {
                tryVerify(() => tip.visible && tip.text === data.tip)
                compare(tip.contentItem.text, data.tip)
                compare(tip.contentItem.textFormat, Text.PlainText)
            }
            mouseMove(root, 1, 1)
            tryCompare(tip, "visible", false)
        }
    }
}
