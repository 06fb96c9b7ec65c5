import QtQuick

// One recording as a card on the series page. It carries out nothing itself: it raises
// signals, and the view that created it acts on them. Controls that the owner declares inside
// the card stand between Play and Details.
Item {
    id: card

    property var rec
    property bool boxRecording: false
    property string origin: ""
    property bool isNew: false
    default property alias actions: actionSlot.data

    readonly property bool hasProgress: !!rec && (rec.watched === true
                                                  || (rec.position > 0 && rec.duration > 0))

    signal playRequested()
    signal detailsRequested(var metadata)
    signal deleteRequested()

    width: parent ? parent.width : 0

    Row {
        id: actionSlot
    }
}
