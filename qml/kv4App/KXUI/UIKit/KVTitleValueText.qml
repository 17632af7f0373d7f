import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A caption over a value.
Column {
    id: _item

    required property string title
    required property string value
    property int titlePixelSize: DpiSettings.scaling(14)
    property int titleWeight: Font.Normal
    property int valuePixelSize: DpiSettings.scaling(16)
    property int valueWeight: Font.Medium

    spacing: DpiSettings.scaling(4)

    Label {
        text: qsTr("%1:").arg(_item.title)
        color: Theme.colorTextSecondary
        font.pixelSize: _item.titlePixelSize
        font.weight: _item.titleWeight
    }

    Label {
        text: _item.value
        color: Theme.colorTextPrimary
        font.pixelSize: _item.valuePixelSize
        font.weight: _item.valueWeight
    }
}
