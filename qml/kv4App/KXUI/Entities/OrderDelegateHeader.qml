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

    // Line 1. Every label has the room its text needs, or elides: the number
    // and the clock time on the left and the time in work on the right grow
    // with their texts, and the table and hall share what lies between.
    Item {
        id: _line
        width: _header.width
        height: DpiSettings.scaling(24)

        Row {
            id: _leftRow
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
                objectName: "venueIcon"
                y: DpiSettings.scaling(3)
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                source: "qrc:/icons/cafe-gray.svg"
            }

            Row {
                y: DpiSettings.scaling(2)
                height: DpiSettings.scaling(24 - 4)
                spacing: DpiSettings.scaling(4)

                Label {
                    objectName: "orderNumberLabel"
                    width: Math.max(DpiSettings.scaling(39), implicitWidth)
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
                    width: Math.max(DpiSettings.scaling(36), implicitWidth)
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
        }

        // The natural widths of the texts that elide: an eliding label's own
        // implicit width changes as its width does, and a width bound to it
        // loops.
        TextMetrics {
            id: _tableMetrics
            font: _tableLabel.font
            text: _tableLabel.text
        }

        TextMetrics {
            id: _waiterMetrics
            font: _waiterLabel.font
            text: _waiterLabel.text
        }

        Row {
            id: _placeRow
            readonly property bool bothShown: _tableLabel.visible && _hallLabel.visible

            x: _leftRow.width + DpiSettings.scaling(8)
            y: DpiSettings.scaling(2)
            width: Math.max(0, _timeBox.x - DpiSettings.scaling(8) - x)
            height: DpiSettings.scaling(24 - 4)
            spacing: DpiSettings.scaling(4)

            // The table comes first: it takes what its text needs and the
            // hall the rest.
            Label {
                id: _tableLabel
                objectName: "orderTableLabel"
                width: _placeRow.bothShown ? Math.min(_tableMetrics.advanceWidth, _placeRow.width)
                                           : _placeRow.width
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
                width: _placeRow.bothShown ? Math.max(0, _placeRow.width - _tableLabel.width - _placeRow.spacing)
                                           : _placeRow.width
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

        Rectangle {
            id: _timeBox
            objectName: "inWorkTimeBox"
            readonly property real margin: DpiSettings.scaling(14.5)

            x: parent.width - width
            // An order open for hours shows hours too: the box widens for them.
            width: Math.max(DpiSettings.scaling(84),
                            2 * margin + _stopwatch.width + DpiSettings.scaling(6) + _inWork.width)
            height: DpiSettings.scaling(24)
            radius: DpiSettings.scaling(4)
            color: Theme.colorBackgroundMain

            Image {
                id: _stopwatch
                objectName: "stopwatchIcon"
                x: _timeBox.margin
                y: DpiSettings.scaling(6)
                width: DpiSettings.scaling(12)
                height: DpiSettings.scaling(12)
                source: Theme.isDark ? "qrc:/icons/stopwatch-white.svg" : "qrc:/icons/stopwatch-gray.svg"
            }

            Label {
                id: _inWork
                objectName: "inWorkTimeLabel"
                x: parent.width - width - _timeBox.margin
                y: DpiSettings.scaling(3)
                width: Math.max(DpiSettings.scaling(35), implicitWidth)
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
            id: _waiterLabel
            objectName: "waiterNameLabel"
            width: Math.min(_waiterMetrics.advanceWidth, _header.width - DpiSettings.scaling(16 + 8))
            height: parent.height
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorTextPrimary
            text: _header.waiterName ? _header.waiterName : ""
        }
    }
}
