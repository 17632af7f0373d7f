import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A hot-key hint: a small label that stays open until its user closes it.
ToolTip {
    id: _toolTip

    property string toolTipText: ""

    width: DpiSettings.scaling(24)
    height: DpiSettings.scaling(24)
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.colorIconSubsidiary
        radius: DpiSettings.scaling(4)
    }

    contentItem: Label {
        objectName: "toolTipLabel"
        text: _toolTip.toolTipText
        color: Theme.colorTextButton
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(12)
        font.weight: Font.Bold
    }
}
