import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The card of one order on the packing board: header, item rows and the
// button that moves the order on. The card decides nothing: it reports a click
// on an unselected card and a press of its button to its page.
Rectangle {
    id: _card

    property int delegateNumber: 0
    property string orderNumber: ""
    property var orderTimeStart
    property string orderTable: ""
    property string orderHall: ""
    property var uuid
    property var personFirstName
    property var personLastName
    property bool isSelected: false
    property bool isCanFinishOrder: false
    property int listHeight: 0
    property bool isToolTipsIsOpened: false
    property bool isVisible: false
    property string statusName: ""
    property bool isEnabledPackaged: true
    property bool isEnabledGiven: true
    property var receiptItemModel

    readonly property var statusesColor: ({
        "pending": Theme.colorBackgroundLight,
        "preparing": Theme.colorOrange,
        "ready": Theme.colorGreen
    })
    readonly property var statusesName: ({
        "pending": qsTr("Не готовится"),
        "preparing": qsTr("Готовится"),
        "ready": qsTr("Готово")
    })

    // Follows the board's one shared clock.
    property string inWorkTime: Utils.periodUntil(orderTimeStart, Ticker.now)

    readonly property alias numberToolTip: _numberToolTip
    readonly property alias enterToolTip: _enterToolTip
    readonly property alias itemsView: _itemsView
    readonly property bool isScrolling: _scrollAnimation.running

    signal delegateClicked()
    signal enterClicked()

    readonly property real _scrollStep: 60

    function _scrollPosition(): real {
        return (_scrollAnimation.running ? _scrollAnimation.to : _itemsView.contentY) - _itemsView.originY
    }

    function _scrollTo(position: real) {
        _scrollAnimation.stop()
        _scrollAnimation.from = _itemsView.contentY
        _scrollAnimation.to = position + _itemsView.originY
        _scrollAnimation.start()
    }

    function scrollUp() {
        const position = _scrollPosition()
        const remaining = _itemsView.contentHeight - position - _itemsView.height
        if (position < _itemsView.contentHeight - _itemsView.height)
            _scrollTo(position + Math.min(_scrollStep, remaining))
    }

    function scrollDown() {
        const position = _scrollPosition()
        if (position > 0)
            _scrollTo(position - Math.min(_scrollStep, position))
    }

    function _hasButton(): bool {
        return _packageButton.visible || _giveButton.visible
    }

    function _openToolTips() {
        _numberToolTip.open()
        if (_hasButton())
            _enterToolTip.open()
    }

    function _closeToolTips() {
        _numberToolTip.close()
        _enterToolTip.close()
    }

    onIsVisibleChanged: {
        if (!isVisible)
            _closeToolTips()
        else if (isToolTipsIsOpened)
            _openToolTips()
    }

    onIsToolTipsIsOpenedChanged: {
        if (!isVisible)
            return
        if (isToolTipsIsOpened)
            _openToolTips()
        else
            _closeToolTips()
    }

    // A card the list creates while the hints are on shows them at once.
    Component.onCompleted: {
        Ticker.refresh()
        if (isVisible && isToolTipsIsOpened)
            _openToolTips()
    }

    height: _content.height + _content.spacing + DpiSettings.scaling(12)
    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic
    border.color: Theme.colorBrand
    border.width: isSelected ? DpiSettings.scaling(2) : 0

    KVToolTip {
        id: _numberToolTip
        toolTipText: String(_card.delegateNumber)
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: (_card.width - width) / DpiSettings.scaling(2)
        y: _card.y - height / DpiSettings.scaling(2)
    }

    // On the shown button, at its right end and centred on its height, clear
    // of the button's centred text.
    KVToolTip {
        id: _enterToolTip
        readonly property Item button: _packageButton.visible ? _packageButton : _giveButton
        toolTipText: "Enter"
        width: DpiSettings.scaling(51)
        height: DpiSettings.scaling(24)
        x: _content.x + button.x + button.width - width - DpiSettings.scaling(4)
        y: _content.y + button.y + (button.height - height) / 2
    }

    Column {
        id: _content
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        width: _card.width - DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(8)

        OrderDelegateHeader {
            id: _header
            width: _content.width
            delegateNumber: _card.delegateNumber
            orderNumber: _card.orderNumber !== "" ? _card.orderNumber : 0
            orderTimeStart: _card.orderTimeStart ? _card.orderTimeStart : "00:00"
            orderTable: _card.orderTable
            orderHall: _card.orderHall
            inWorkTime: _card.inWorkTime
            waiterName: _card.personFirstName && _card.personLastName
                        ? _card.personFirstName + " " + _card.personLastName : ""
        }

        ListView {
            id: _itemsView
            objectName: "orderItemsView"

            readonly property real heightBound: Math.max(0, _card.listHeight - _header.height
                                                         - DpiSettings.scaling(32) - DpiSettings.scaling(40))

            width: _content.width
            height: contentHeight < heightBound ? contentHeight : heightBound
            model: _card.receiptItemModel
            spacing: DpiSettings.scaling(8)
            clip: true
            orientation: ListView.Vertical
            interactive: contentHeight > height
            snapMode: ListView.SnapToItem
            boundsBehavior: Flickable.StopAtBounds

            NumberAnimation {
                id: _scrollAnimation
                target: _itemsView
                property: "contentY"
                duration: 150
                easing.type: Easing.Linear
            }

            ScrollIndicator.vertical: ScrollIndicator {
                objectName: "itemsScrollIndicator"
                width: DpiSettings.scaling(8)
                active: true
                visible: _itemsView.contentHeight > _itemsView.height + DpiSettings.scaling(24)
            }

            delegate: OrderReceiptItemDelegate {
                required property real quantityRole
                required property string menuNameRole
                required property string statusRole
                required property real createdAtRole
                required property string departmentColorRole
                required property string measurementRole

                width: _card.width - DpiSettings.scaling(24)
                receiptItemQuantity: quantityRole
                receiptItemName: menuNameRole
                receiptItemStaus: _card.statusesName[statusRole] !== undefined
                                  ? _card.statusesName[statusRole] : statusRole
                statusColor: _card.statusesColor[statusRole] !== undefined
                             ? _card.statusesColor[statusRole] : Theme.colorBackgroundLight
                receiptItemTime: String(createdAtRole)
                receiptItemColor: departmentColorRole
                measurement: measurementRole
            }
        }

        TextButton {
            id: _packageButton
            objectName: "packageButton"
            width: _content.width
            size: "xs"
            type: "primary"
            text: qsTr("Собрать")
            visible: _card.isEnabledPackaged && _card.statusName !== "packaged"
            enabled: _card.isCanFinishOrder
            onClicked: _card.enterClicked()
        }

        TextButton {
            id: _giveButton
            objectName: "giveButton"
            width: _content.width
            size: "xs"
            type: "secondary"
            text: qsTr("Выдать")
            visible: _card.isEnabledGiven && _card.statusName === "packaged"
            enabled: _card.isCanFinishOrder
            onClicked: _card.enterClicked()
        }
    }

    MouseArea {
        objectName: "selectArea"
        anchors.fill: parent
        visible: !_card.isSelected
        enabled: !_card.isSelected
        cursorShape: Qt.PointingHandCursor
        onClicked: _card.delegateClicked()
    }
}
