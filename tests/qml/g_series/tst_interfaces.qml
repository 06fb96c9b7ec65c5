import QtQuick
import QtTest
import "qrc:/qml"

TestCase {
    name: "Interfaces"
    width: 800
    height: 600
    when: windowShown

    function cleanup() {
        compare(fixture.takeWarnings(), [])
    }

    function test_load_data() {
        return [ { tag: "SeriesBrowser" }, { tag: "SeriesView" }, { tag: "PosterImage" } ]
    }
    function test_load(data) {
        const c = Qt.createComponent("qrc:/qml/" + data.tag + ".qml")
        compare(c.status, Component.Ready, c.errorString())
        const o = createTemporaryObject(c, this)
        verify(o)
        wait(0)
    }
}
