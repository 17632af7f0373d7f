import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// A pill-shaped label: a short text, optionally between two icons drawn in the
// text colour. `type` picks the colour and `size` (or its other name `view`)
// the measures; a value without a state of its own keeps the base ones.
Rectangle {
    id: _badge

    property string afterIcon: ""
    property string beforeIcon: ""
    readonly property real contentWidth: 2 * margin + _itemsRow.width
    property int iconSize: DpiSettings.scaling(24)
    property int margin: DpiSettings.scaling(24)
    property int pixelSize: DpiSettings.scaling(18)
    property alias size: _size.state
    property int spacing: DpiSettings.scaling(12)
    property string text: "Badges"
    property alias type: _type.state
    property alias view: _size.state
    // The text and icon colour, chosen by `type` to stand out from its fill.
    property color textColor: Theme.colorTextButton

    width: contentWidth
    radius: height / 2
    color: Theme.colorBrand
    border.color: Theme.colorBrand
    border.width: 0

    component IconCell: Item {
        id: _cell

        required property string source

        width: _badge.iconSize
        height: _badge.iconSize
        y: (_itemsRow.height - height) / 2
        visible: _cell.source !== ""

        Image {
            id: _image
            anchors.fill: parent
            source: _cell.source
            fillMode: Image.PreserveAspectFit
        }
        ColorOverlay {
            objectName: "iconOverlay"
            anchors.fill: _image
            source: _image
            color: _badge.textColor
        }
    }

    Row {
        id: _itemsRow
        objectName: "badgeRow"
        x: _badge.width / 2 - width / 2
        y: _badge.height / 2 - height / 2
        spacing: _badge.spacing

        IconCell {
            objectName: "beforeIcon"
            source: _badge.beforeIcon
        }

        Label {
            id: _label
            objectName: "badgeText"
            text: _badge.text
            color: _badge.textColor
            font.pixelSize: _badge.pixelSize
        }

        IconCell {
            objectName: "afterIcon"
            source: _badge.afterIcon
        }
    }

    StateGroup {
        id: _type
        state: "secondary"
        states: [
            State {
                name: "secondary"
                // White on this green is too faint (2:1): dark text (7.6:1).
                PropertyChanges { target: _badge; color: Theme.colorGreen; textColor: Theme.colorTextDark }
            },
            State {
                name: "attention"
                PropertyChanges { target: _badge; color: Theme.colorRed }
            },
            State {
                name: "system"
                // The page's own fill: the page's text colour on it.
                PropertyChanges { target: _badge; color: Theme.colorBackgroundMain; textColor: Theme.colorTextPrimary }
            },
            State {
                name: "selected"
                PropertyChanges { target: _badge; color: Theme.colorSelected }
            }
        ]
    }

    StateGroup {
        id: _size
        state: "l"
        states: [
            State {
                name: "l"
                PropertyChanges {
                    target: _badge
                    height: DpiSettings.scaling(32)
                    iconSize: DpiSettings.scaling(16)
                    margin: DpiSettings.scaling(12)
                    pixelSize: DpiSettings.scaling(14)
                    spacing: DpiSettings.scaling(6)
                }
            },
            State {
                name: "m"
                PropertyChanges {
                    target: _badge
                    height: DpiSettings.scaling(24)
                    iconSize: DpiSettings.scaling(12)
                    margin: DpiSettings.scaling(12)
                    pixelSize: DpiSettings.scaling(12)
                    spacing: DpiSettings.scaling(4)
                }
            },
            State {
                name: "s"
                PropertyChanges {
                    target: _badge
                    height: DpiSettings.scaling(16)
                    iconSize: DpiSettings.scaling(12)
                    margin: DpiSettings.scaling(8)
                    pixelSize: DpiSettings.scaling(10)
                    spacing: DpiSettings.scaling(4)
                }
            },
            State {
                name: "xs"
                PropertyChanges {
                    target: _badge
                    height: DpiSettings.scaling(12)
                    iconSize: DpiSettings.scaling(12)
                    margin: DpiSettings.scaling(8)
                    pixelSize: DpiSettings.scaling(10)
                    spacing: DpiSettings.scaling(4)
                }
            }
        ]
    }
}
