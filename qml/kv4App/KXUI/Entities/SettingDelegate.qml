import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One entry of the settings list: an icon on a coloured tile and a caption,
// highlighted while pressed or selected. A click reports the entry's action.
Rectangle {
    id: _delegate

    property string action: ""
    property string text: ""
    property string image: ""
    property color backgroundImageColor: Theme.colorBrand
    property bool isSelected: false
    // The repeater's entry; the row shows the four properties above instead.
    required property var modelData

    signal clicked(string action)

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(56)
    radius: DpiSettings.scaling(8)
    color: _mouseArea.pressed || _delegate.isSelected ? Theme.colorSelected : "transparent"

    Row {
        id: _row
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        height: _delegate.height - DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(16)

        Rectangle {
            id: _tile
            objectName: "settingIconTile"
            width: DpiSettings.scaling(32)
            height: DpiSettings.scaling(32)
            radius: DpiSettings.scaling(6)
            color: _delegate.backgroundImageColor

            Image {
                objectName: "settingIcon"
                x: DpiSettings.scaling(4)
                y: DpiSettings.scaling(4)
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                sourceSize.width: width
                sourceSize.height: height
                source: _delegate.image
            }
        }

        Label {
            objectName: "settingCaption"
            // What is left of the row right of the tile, less the row's own margin.
            width: Math.max(0, _delegate.width - _row.x - _tile.width - _row.spacing - DpiSettings.scaling(12))
            height: _row.height
            text: _delegate.text
            color: Theme.colorTextPrimary
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.DemiBold
        }
    }

    MouseArea {
        id: _mouseArea
        objectName: "settingMouseArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _delegate.clicked(_delegate.action)
    }
}
