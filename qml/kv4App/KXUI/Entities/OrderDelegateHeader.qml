import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The top of an order card: number badge, order number and time, table and
// hall, time in work, and the waiter.
Column {
    id: _header

    property var delegateNumber
    property var orderNumber
    property var orderTimeStart
    property var orderTable
    property var orderHall
    property var waiterName
    property var inWorkTime

    spacing: DpiSettings.scaling(4)

    Item {
        width: _header.width
        height: DpiSettings.scaling(24)

        Row {
            spacing: DpiSettings.scaling(8)

            Rectangle {
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                radius: DpiSettings.scaling(4)
                color: Theme.colorBackgroundMain

                Label {
                    objectName: "delegateNumberLabel"
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(12)
                    font.bold: true
                    color: Theme.colorTextPrimary
                    text: _header.delegateNumber ? _header.delegateNumber : 0
                }
            }

            Image {
                y: DpiSettings.scaling(3)
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                source: "qrc:/icons/cafe-gray.svg"
            }

            Row {
                y: DpiSettings.scaling(2)
                width: DpiSettings.scaling(76)
                height: DpiSettings.scaling(24 - 4)
                spacing: DpiSettings.scaling(4)

                Label {
                    objectName: "orderNumberLabel"
                    width: DpiSettings.scaling(39)
                    height: DpiSettings.scaling(18)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.DemiBold
                    color: Theme.colorTextPrimary
                    text: "#" + _header.orderNumber
                }

                Label {
                    objectName: "orderTimeLabel"
                    width: DpiSettings.scaling(36)
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    elide: Text.ElideNone
                    text: Utils.getTime(_header.orderTimeStart)
                }
            }

            Row {
                id: _placeRow
                readonly property real fullWidth: DpiSettings.scaling(141)
                readonly property bool bothShown: _tableLabel.visible && _hallLabel.visible

                y: DpiSettings.scaling(2)
                width: fullWidth
                height: DpiSettings.scaling(24 - 4)
                spacing: DpiSettings.scaling(4)

                Label {
                    id: _tableLabel
                    objectName: "orderTableLabel"
                    width: _placeRow.bothShown ? DpiSettings.scaling(50) : _placeRow.fullWidth
                    height: DpiSettings.scaling(18)
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.DemiBold
                    color: Theme.colorTextPrimary
                    text: _header.orderTable ? qsTr("%1 стол").arg(_header.orderTable) : ""
                }

                Label {
                    id: _hallLabel
                    objectName: "orderHallLabel"
                    width: _placeRow.bothShown ? DpiSettings.scaling(108) : _placeRow.fullWidth
                    height: parent.height
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    text: _header.orderHall ? _header.orderHall : ""
                }
            }
        }

        Rectangle {
            x: parent.width - width
            width: DpiSettings.scaling(84)
            height: DpiSettings.scaling(24)
            radius: DpiSettings.scaling(4)
            color: Theme.colorBackgroundMain

            Image {
                objectName: "stopwatchIcon"
                x: DpiSettings.scaling(14.5)
                y: DpiSettings.scaling(6)
                width: DpiSettings.scaling(12)
                height: DpiSettings.scaling(12)
                source: Theme.isDark ? "qrc:/icons/stopwatch-white.svg" : "qrc:/icons/stopwatch-gray.svg"
            }

            Label {
                objectName: "inWorkTimeLabel"
                x: parent.width - width - DpiSettings.scaling(14.5)
                y: DpiSettings.scaling(3)
                width: DpiSettings.scaling(35)
                height: DpiSettings.scaling(18)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(14)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _header.inWorkTime ? _header.inWorkTime : ""
            }
        }
    }

    Row {
        height: DpiSettings.scaling(20)
        spacing: DpiSettings.scaling(8)

        Image {
            y: DpiSettings.scaling(2)
            width: DpiSettings.scaling(16)
            height: DpiSettings.scaling(16)
            source: "qrc:/icons/waiter-gray.svg"
        }

        Label {
            objectName: "waiterNameLabel"
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorTextPrimary
            text: _header.waiterName ? _header.waiterName : ""
        }
    }
}
