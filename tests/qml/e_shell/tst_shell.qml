import QtQuick
import QtTest

TestCase {
    id: tc
    name: "Shell"
    width: 1100
    height: 640
    when: windowShown

    function createMain() {
        const component = Qt.createComponent("qrc:/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const main = createTemporaryObject(component, tc, {width: tc.width, height: tc.height})
        verify(main)
        return main
    }

    function test_loadsWithoutWarnings() {
        fixture.takeWarnings()
        createMain()
        wait(50)
        compare(fixture.takeWarnings(), [])
    }
}
