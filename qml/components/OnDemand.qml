import QtQml

// One object made from `component` the first time `get()` asks for it and kept from then on,
// so that what is not shown at start costs nothing until it is first needed. `parentItem` is
// its QObject parent, and a popup without a parent of its own takes it as its visual parent.
QtObject {
    property Component component: null
    property QtObject parentItem: null
    property QtObject instance: null

    function get() {
        if (instance === null) {
            instance = component.createObject(parentItem)
            if (instance === null)
                console.warn("OnDemand: could not create", component.errorString())
        }
        return instance
    }
}
