import QtQuick
import QtQuick.Controls.Basic
import kv4App

// All open orders as a horizontal strip of cards. A card is chosen by its
// number key or by touch; Enter (or the card's button) moves its order on.
// The ready and preparing pages are this page over another model.
IPage {
    id: _page

    // The page object behind all three order pages.
    property var pageModel: AppCore.orderspage
    // What the strip shows.
    property var ordersModel: pageModel.allOrderViewModel

    // The board's keys act only once it stands on screen: keys typed while it
    // slides in were typed for the page before it (the last digits of a PIN,
    // an Enter after them) and would choose or move an order nobody has seen.
    readonly property bool takesKeys: StackView.status === StackView.Active

    // A quotient made a whole number; what is not finite counts as 0.
    function whole(value: real): int {
        return isFinite(value) ? Math.trunc(value) : 0
    }

    // No order moves while the general shift is closed, by key or by touch.
    function moveOrderOn(uuid: string, statusName: string) {
        if (!isGeneralShiftOpened)
            return
        AppCore.runAction("change_order_status_action", { "uuid": uuid, "statusName": statusName })
    }

    function positionAt(row: int) {
        _ordersView.positionViewAtIndex(row, ListView.Beginning)
        _ordersView.currentIndex = row
    }

    // Scrolls the strip until the card of `row` is wholly in view: a card
    // cut by the strip's edge shows its button and its age before a key acts
    // on it. (Left untyped: it runs as script, not as compiled code.)
    function bringIntoView(row) {
        const card = _ordersView.itemAtIndex(row)
        if (card === null)
            return
        const left = _ordersView.contentX
        const right = left + _ordersView.width
        if (card.x >= left && card.x + card.width <= right)
            return
        const spacing = _ordersView.spacing
        const fitting = Math.max(Math.floor((_ordersView.width + spacing) / (delegateWidth + spacing)), 1)
        positionAt(card.x < left ? row : Math.max(row - fitting + 1, 0))
        _ordersView.forceLayout()
    }

    delegateWidth: DpiSettings.scaling(412)
    viewMaxVisibleCount: whole(_ordersView.width / delegateWidth)
    currentPage: _ordersView.count === 0 ? 0 : whole(Math.ceil(_ordersView.currentIndex / viewMaxVisibleCount) + 1)
    allPages: whole(Math.ceil(_ordersView.count / viewMaxVisibleCount))
    isCanScrollNext: currentPage < allPages
    isCanScrollPrev: currentPage > 1

    function next() {
        if (isCanScrollNext)
            positionAt(_ordersView.currentIndex + viewMaxVisibleCount)
    }

    function prev() {
        if (isCanScrollPrev)
            positionAt(Math.max(_ordersView.currentIndex - viewMaxVisibleCount, 0))
    }

    function keyPlusPressed() {
        if (!takesKeys)
            return
        followSelection()
        if (selectedItem)
            scrollUp()
        else
            next()
    }

    function keyMinusPressed() {
        if (!takesKeys)
            return
        followSelection()
        if (selectedItem)
            scrollDown()
        else
            prev()
    }

    function scrollUp() {
        if (selectedItem)
            selectedItem.scrollUp()
    }

    function scrollDown() {
        if (selectedItem)
            selectedItem.scrollDown()
    }

    // The chosen order, by uuid: the selection follows the order when rows
    // come or go, so Enter never moves an order that merely took its place.
    property string selectedUuid: ""
    // The order models' uuid role.
    readonly property int uuidRole: 257

    function select(card: var, row: int) {
        selectedItem = card
        selectedIndex = row
        selectedUuid = card ? card.uuid : ""
    }

    // The row of the order. The selected row is looked at first: it still
    // holds the order unless rows came, went or moved, so that a key press
    // does not walk every card.
    function rowOf(uuid: string): int {
        if (uuidAt(selectedIndex) === uuid)
            return selectedIndex
        for (let row = 0; row < ordersModel.rowCount(); ++row) {
            if (uuidAt(row) === uuid)
                return row
        }
        return -1
    }

    function uuidAt(row: int): string {
        if (row < 0 || row >= ordersModel.rowCount())
            return ""
        return ordersModel.data(ordersModel.index(row, 0), uuidRole)
    }

    // Finds the chosen order again after the rows changed; an order that has
    // left the strip takes the selection with it. The strip applies the
    // model's row changes only once a frame, and until then its cards sit at
    // their old rows: it is brought up to date first, or the card taken would
    // be the one that held the order's row before. Every key that reads the
    // strip or the selection starts here, since a key may come between a
    // change of the rows and the next frame.
    function followSelection() {
        _ordersView.forceLayout()
        if (selectedUuid === "")
            return
        const row = rowOf(selectedUuid)
        if (row === -1) {
            select(null, -1)
            return
        }
        selectedIndex = row
        selectedItem = _ordersView.itemAtIndex(row)
    }

    Connections {
        target: _page.ordersModel
        function onRowsInserted() { Qt.callLater(_page.followSelection) }
        function onRowsRemoved() { Qt.callLater(_page.followSelection) }
        function onRowsMoved() { Qt.callLater(_page.followSelection) }
        function onModelReset() { Qt.callLater(_page.followSelection) }
        function onLayoutChanged() { Qt.callLater(_page.followSelection) }
    }

    // Digit n picks the card in view that shows n, the one cut by the
    // strip's right edge included; the number of the selected card deselects
    // it. A digit no card in view shows changes nothing.
    function numpadKeyPressed(number: int) {
        if (!takesKeys)
            return
        followSelection()
        if (selectedItem && selectedItem.delegateNumber === number) {
            select(null, -1)
            return
        }
        const first = Math.max(_ordersView.currentIndex - 1, 0)
        for (let row = first; row < _ordersView.count && row <= first + viewMaxVisibleCount + 2; ++row) {
            const card = _ordersView.itemAtIndex(row)
            if (card && card.isVisible && card.delegateNumber === number) {
                select(card, row)
                bringIntoView(row)
                return
            }
        }
    }

    function keyEnterPressed() {
        if (!takesKeys)
            return
        followSelection()
        if (selectedIndex === -1)
            return
        bringIntoView(selectedIndex)
        const card = _ordersView.itemAtIndex(selectedIndex)
        if (card)
            moveOrderOn(card.uuid, card.statusName)
    }

    function showToolTips() {
        isPageToolTipsOpened = true
    }

    function hideToolTips() {
        isPageToolTipsOpened = false
    }

    StackView.onActivating: pageModel.enabled()
    StackView.onActivated: {
        if (isAppToolTipsOpened)
            showToolTips()
    }
    StackView.onDeactivating: {
        hideToolTips()
        pageModel.disabled()
    }

    ListView {
        id: _ordersView
        objectName: "ordersView"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(16)
        height: _page.height - DpiSettings.scaling(88)
        orientation: ListView.Horizontal
        spacing: DpiSettings.scaling(14)
        highlightRangeMode: ListView.StrictlyEnforceRange
        snapMode: ListView.SnapToItem
        visible: _page.isGeneralShiftOpened
        model: _page.ordersModel

        delegate: OrderDelegate {
            id: _card
            required property int index
            required property var model

            width: _page.delegateWidth
            uuid: model.uuidRole
            orderNumber: String(model.numberRole)
            orderHall: model.hallNameRole
            orderTable: model.tableNameRole
            statusName: model.statusNameRole
            receiptItemModel: model.itemModelRole
            personFirstName: model.userFirstNameRole
            personLastName: model.userLastNameRole
            orderTimeStart: model.createdAtRole
            isCanFinishOrder: model.canFinishRole
            isToolTipsIsOpened: _page.isPageToolTipsOpened
            isVisible: x + width >= _ordersView.contentX && x < _ordersView.contentX + _ordersView.width
            delegateNumber: Math.floor((x - _ordersView.contentX) / (width + _ordersView.spacing) + 0.5) + 1
            isEnabledPackaged: _page.pageModel.isEnabledPackaged
            isEnabledGiven: _page.pageModel.isEnabledGiven
            listHeight: _ordersView.height
            isSelected: index === _page.selectedIndex

            // The order's item model stays only while a card shows it.
            Component.onCompleted: _page.pageModel.allOrderViewModel.holdItemModel(receiptItemModel, _card)

            // A card chosen by touch comes wholly into view, as one chosen by its key.
            onDelegateClicked: {
                _page.select(_card, index)
                _page.bringIntoView(index)
            }
            onEnterClicked: _page.moveOrderOn(uuid, model.statusNameRole)
        }
    }
}
