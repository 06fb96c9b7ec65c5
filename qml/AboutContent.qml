import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The about block: icon, name, version and description.
ColumnLayout {
    id: root

    property bool showIcon: true

    spacing: 12
}
