import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One line item of an order card: department stripe, quantity with its unit,
// name, time since the item was created and its kitchen status.
Rectangle {
    id: _item

    property real receiptItemQuantity: 0
    property var receiptItemName
    property string receiptItemTime: "00:00"
    property var receiptItemColor
    property var receiptItemStaus
    property color statusColor
    property var measurement
    // Follows the board's one shared clock.
    readonly property string timeView: Utils.periodUntil(receiptItemTime, Ticker.now)

    signal clicked()

    Component.onCompleted: Ticker.refresh()

    // Up to six significant digits, no trailing zeros: 2 -> "2", 1.5 -> "1.5".
    function quantityText(quantity: real): string {
        return String(parseFloat(quantity.toPrecision(6)))
    }

    height: _content.height + DpiSettings.scaling(16)
    color: Theme.colorBackgroundMain
    radius: DpiSettings.scaling(8)

    // Rounded on the left only: a rounded rectangle cut square at 4 wide.
    Item {
        width: DpiSettings.scaling(4)
        height: _item.height
        clip: true

        Rectangle {
            objectName: "departmentStripe"
            width: parent.width + radius * 2
            height: parent.height
            radius: DpiSettings.scaling(8)
            color: _item.receiptItemColor ? _item.receiptItemColor : Theme.colorBrand
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _item.clicked()
    }

    Column {
        id: _content
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(8)
        width: _item.width
        spacing: DpiSettings.scaling(8)

        Item {
            id: _positionHeader
            width: _content.width - DpiSettings.scaling(20)
            // A long name wraps onto further lines and the row grows down for them.
            height: Math.max(DpiSettings.scaling(20), _nameLabel.y + _nameLabel.height)

            Row {
                height: DpiSettings.scaling(20)
                spacing: DpiSettings.scaling(4)

                Rectangle {
                    width: DpiSettings.scaling(42)
                    height: DpiSettings.scaling(20)
                    radius: DpiSettings.scaling(4)
                    border.width: 1
                    border.color: Theme.colorIconSecondary
                    color: "transparent"

                    Label {
                        objectName: "itemQuantityLabel"
                        anchors.fill: parent
                        padding: 0
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideNone
                        font.pixelSize: DpiSettings.scaling(12)
                        font.weight: Font.DemiBold
                        color: Theme.colorTextPrimary
                        text: "%1 %2".arg(_item.quantityText(_item.receiptItemQuantity))
                                     .arg(_item.measurement === undefined || _item.measurement === null
                                          ? "" : _item.measurement)
                    }
                }

                Label {
                    id: _nameLabel
                    objectName: "itemNameLabel"
                    // Up to the clock, which moves left as the age grows longer.
                    width: Math.max(0, _clock.x - x - DpiSettings.scaling(1.5))
                    y: Math.max(0, (DpiSettings.scaling(20) - height) / 2)
                    padding: 0
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(16)
                    font.weight: Font.Normal
                    color: Theme.colorTextPrimary
                    text: _item.receiptItemName === undefined || _item.receiptItemName === null
                          ? "" : _item.receiptItemName
                }
            }

            Label {
                id: _timeLabel
                objectName: "itemTimeLabel"
                x: _positionHeader.width - width - DpiSettings.scaling(5.5)
                y: DpiSettings.scaling(2)
                // An item waiting for hours shows them too ("101:04:13").
                width: Math.max(DpiSettings.scaling(35), implicitWidth)
                height: DpiSettings.scaling(16)
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(12)
                font.bold: true
                color: Theme.colorTextPrimary
                text: _item.timeView
            }

            KVIcon {
                id: _clock
                objectName: "itemClockIcon"
                x: _timeLabel.x - width - DpiSettings.scaling(8)
                y: DpiSettings.scaling(4)
                width: DpiSettings.scaling(12)
                height: DpiSettings.scaling(12)
                source: "qrc:/icons/clock-white.svg"
            }
        }

        Rectangle {
            id: _pill
            objectName: "itemStatusPill"
            x: _item.width - width - DpiSettings.scaling(20)
            width: _statusLabel.width + DpiSettings.scaling(12)
            height: DpiSettings.scaling(16)
            radius: DpiSettings.scaling(32)
            color: _item.statusColor

            Label {
                id: _statusLabel
                objectName: "itemStatusLabel"
                x: (_pill.width - width) / DpiSettings.scaling(2)
                height: _pill.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(10)
                font.weight: Font.Normal
                // Dark on the bright status colours: white on their green and
                // orange is too faint (2:1 and 3:1) for text this small.
                color: Theme.colorTextDark
                text: _item.receiptItemStaus === undefined || _item.receiptItemStaus === null
                      ? "" : _item.receiptItemStaus
            }
        }
    }
}
