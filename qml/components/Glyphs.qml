pragma Singleton
import QtQuick

// Code points of the "Material Symbols Rounded" icon font. Screens use these names only, so
// the icon set can be swapped here.
QtObject {
    readonly property string play: "\ue037"
    readonly property string pause: "\ue034"
    readonly property string volume: "\ue050"
    readonly property string mute: "\ue04f"
    readonly property string settings: "\ue8b8"
    readonly property string openFile: "\ue2c8"
    readonly property string fullScreen: "\ue5d0"
    readonly property string exitFullScreen: "\ue5d1"
    readonly property string cancel: "\ue5cd"
    readonly property string back: "\ue5c4"
    readonly property string folder: "\ue2c7"
    readonly property string info: "\ue88e"
    readonly property string download: "\ue2c4"
    // The font we ship has its film icon at U+E02C; it has nothing at U+F8FB.
    readonly property string movie: "\ue02c"
    readonly property string search: "\ue8b6"
    readonly property string recordings: "\ue04a"
    readonly property string liveTv: "\ue639"
    readonly property string remote: "\ue8c7"
    readonly property string help: "\ue887"
    readonly property string add: "\ue145"
    readonly property string gridView: "\ue9b0"
    readonly property string viewList: "\ue8ef"
    readonly property string expandMore: "\ue5cf"
    readonly property string check: "\ue5ca"
    readonly property string expandLess: "\ue5ce"
    readonly property string chevronRight: "\ue5cc"
    readonly property string trash: "\ue872"
    readonly property string radioChecked: "\ue837"
    readonly property string radioUnchecked: "\ue836"
    readonly property string more: "\ue5d3"
}
