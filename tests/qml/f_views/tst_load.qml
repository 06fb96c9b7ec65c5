import QtQuick
import QtTest

// Each view loads on its own, over the real models, without a single warning.
Item {
    id: host
    width: 1000
    height: 700

    TestCase {
        id: testCase
        name: "Load"
        when: windowShown
        width: 1000
        height: 700

        function test_load_data() {
            return [
                { tag: "LibraryView" },
                { tag: "RemoteLibraryView" },
                { tag: "DeviceListView" },
            ]
        }

        function test_load(data) {
            testEnv.takeWarnings()
            const c = Qt.createComponent("qrc:/qml/" + data.tag + ".qml")
            compare(c.status, Component.Ready, c.errorString())
            const view = createTemporaryObject(c, host, { width: 1000, height: 700 })
            verify(view !== null)
            wait(50)
            compare(testEnv.takeWarnings(), [])
        }
    }
}
