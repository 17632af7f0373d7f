import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A count marker: a small dot, or a rounded label with the count ("99+" above 99).
Loader {
    id: _notifyDot

    property color color: Theme.colorRed
    property int points: 0
    property string type: "label"
    readonly property string countText: points > 99 ? "99+" : String(points)

    visible: points > 0
    sourceComponent: type === "dot" ? _dot : _label

    Component {
        id: _dot
        Item {
            width: DpiSettings.scaling(6) + 1
            height: DpiSettings.scaling(6) + 2
            Rectangle {
                x: 1
                y: DpiSettings.scaling(2)
                width: DpiSettings.scaling(6)
                height: width
                radius: width / 2
                color: _notifyDot.color
            }
        }
    }

    Component {
        id: _label
        Rectangle {
            width: _countLabel.implicitWidth + DpiSettings.scaling(10)
            height: _countLabel.implicitHeight + DpiSettings.scaling(2)
            radius: height / 2
            color: _notifyDot.color
            border.width: DpiSettings.scaling(1)
            border.color: Theme.colorTextButton

            Label {
                id: _countLabel
                objectName: "notifyDotLabel"
                anchors.centerIn: parent
                leftPadding: DpiSettings.scaling(5)
                bottomPadding: DpiSettings.scaling(5)
                topPadding: 1
                text: _notifyDot.countText
                color: Theme.colorTextButton
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(10)
                font.weight: Font.DemiBold
            }
        }
    }
}
