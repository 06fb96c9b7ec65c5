import QtQuick
import QtTest
import "qrc:/qml"

TestCase {
    name: "Load"
    width: 800
    height: 600
    when: windowShown

    function test_load_data() {
        return [
            { tag: "PlayControl", url: "qrc:/qml/PlayControl.qml" },
            { tag: "DeleteControl", url: "qrc:/qml/DeleteControl.qml" },
            { tag: "DownloadControl", url: "qrc:/qml/DownloadControl.qml" },
            { tag: "ExportControl", url: "qrc:/qml/ExportControl.qml" },
            { tag: "EpisodeCard", url: "qrc:/qml/EpisodeCard.qml" },
            { tag: "LocalEpisodeRow", url: "qrc:/qml/LocalEpisodeRow.qml" },
            { tag: "BoxEpisodeRow", url: "qrc:/qml/BoxEpisodeRow.qml" },
            { tag: "ActivityDrawer", url: "qrc:/qml/ActivityDrawer.qml" },
        ]
    }

    function test_load(data) {
        fixture.takeWarnings()
        var c = Qt.createComponent(data.url)
        compare(c.status, Component.Ready, c.errorString())
        var o = createTemporaryObject(c, this, { width: 400, height: 300 })
        verify(o)
        wait(50)
        compare(fixture.takeWarnings(), [])
    }
}
