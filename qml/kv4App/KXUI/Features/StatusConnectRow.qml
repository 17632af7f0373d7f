import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One caption-and-value line of the connection popup.
Item {
    id: _row

    property string caption
    property string value
    property color valueColor

    height: DpiSettings.scaling(20)

    Label {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: DpiSettings.scaling(14)
        color: Theme.colorTextPrimary
        text: _row.caption
    }

    Label {
        objectName: "valueLabel"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.DemiBold
        color: _row.valueColor
        text: _row.value
    }
}
