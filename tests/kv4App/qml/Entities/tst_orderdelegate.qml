import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "OrderDelegate"
    when: windowShown
    visible: true
    width: 800
    height: 900

    Component {
        id: _cardComponent
        OrderDelegate {
            width: 412
            listHeight: 700
        }
    }

    Component {
        id: _itemsComponent
        ListModel {}
    }

    function itemRow(quantity, name, status, secondsAgo, color, unit) {
        return {
            "quantityRole": quantity,
            "menuNameRole": name,
            "statusRole": status,
            "createdAtRole": Date.now() / 1000 - secondsAgo,
            "departmentColorRole": color,
            "measurementRole": unit
        }
    }

    function makeItems(rows) {
        const model = createTemporaryObject(_itemsComponent, _test)
        for (let i = 0; i < rows.length; ++i)
            model.append(rows[i])
        return model
    }

    function makeCard(props) {
        const card = createTemporaryObject(_cardComponent, _test, props)
        verify(card !== null)
        waitForRendering(card)
        return card
    }

    function button(card, name) {
        return findChild(card, name)
    }

    function test_buttonByStatusAndConfiguration_data() {
        return [
            { tag: "new order, packaging on", status: "new", packaged: true, given: true, shown: "packageButton", text: "Собрать" },
            { tag: "given order, packaging on", status: "given", packaged: true, given: true, shown: "packageButton", text: "Собрать" },
            { tag: "new order, packaging off", status: "new", packaged: false, given: true, shown: "" },
            { tag: "packaged order, giving on", status: "packaged", packaged: true, given: true, shown: "giveButton", text: "Выдать" },
            { tag: "packaged order, only giving on", status: "packaged", packaged: false, given: true, shown: "giveButton", text: "Выдать" },
            { tag: "packaged order, giving off", status: "packaged", packaged: true, given: false, shown: "" },
            { tag: "both off", status: "new", packaged: false, given: false, shown: "" },
            { tag: "both off, packaged", status: "packaged", packaged: false, given: false, shown: "" }
        ]
    }

    function test_buttonByStatusAndConfiguration(data) {
        const card = makeCard({ statusName: data.status, isEnabledPackaged: data.packaged,
                                isEnabledGiven: data.given, isCanFinishOrder: true })
        const names = ["packageButton", "giveButton"]
        for (let i = 0; i < names.length; ++i)
            compare(button(card, names[i]).visible, names[i] === data.shown, names[i])
        if (data.shown !== "")
            compare(button(card, data.shown).text, data.text)
    }

    function test_cardWithoutButtonIsShorter() {
        const withButton = makeCard({ statusName: "packaged", isEnabledGiven: true })
        const without = makeCard({ statusName: "packaged", isEnabledGiven: false })
        compare(withButton.height - without.height, DpiSettings.scaling(32) + DpiSettings.scaling(8))
    }

    function test_buttonEnabledOnlyWhenEveryItemIsReady() {
        const card = makeCard({ statusName: "new", isCanFinishOrder: false, isSelected: true })
        const spy = createTemporaryObject(_spyComponent, _test, { target: card, signalName: "enterClicked" })
        const packageButton = button(card, "packageButton")
        verify(!packageButton.enabled)
        mouseClick(packageButton)
        compare(spy.count, 0)
        card.isCanFinishOrder = true
        verify(packageButton.enabled)
        mouseClick(packageButton)
        compare(spy.count, 1)
        card.statusName = "packaged"
        const giveButton = button(card, "giveButton")
        verify(giveButton.visible)
        mouseClick(giveButton)
        compare(spy.count, 2)
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    // The first click on a card only selects it: even a click on its button.
    function test_clickOnUnselectedCardOnlySelects() {
        const card = makeCard({ statusName: "new", isCanFinishOrder: true, isSelected: false })
        const selectSpy = createTemporaryObject(_spyComponent, _test, { target: card, signalName: "delegateClicked" })
        const enterSpy = createTemporaryObject(_spyComponent, _test, { target: card, signalName: "enterClicked" })
        mouseClick(button(card, "packageButton"))
        mouseClick(card, card.width / 2, 20)
        compare(selectSpy.count, 2)
        compare(enterSpy.count, 0)

        card.isSelected = true
        mouseClick(card, card.width / 2, 20)
        compare(selectSpy.count, 2)
        mouseClick(button(card, "packageButton"))
        compare(enterSpy.count, 1)
    }

    function test_selectionBorder() {
        const card = makeCard({ isSelected: false })
        compare(card.border.width, 0)
        card.isSelected = true
        compare(card.border.width, DpiSettings.scaling(2))
        compare(card.border.color, Theme.colorBrand)
    }

    function test_itemRowsFromModel() {
        const items = makeItems([
            itemRow(2, "Борщ", "preparing", 65.3, "", "шт"),
            itemRow(0.5, "Морс", "ready", 10, "#FF0000", "л"),
            itemRow(1, "Салат", "pending", 5, "", "шт")
        ])
        const card = makeCard({ receiptItemModel: items })
        const view = findChild(card, "orderItemsView")
        compare(view.count, 3)
        const first = view.itemAtIndex(0)
        compare(findChild(first, "itemQuantityLabel").text, "2 шт")
        compare(findChild(first, "itemNameLabel").text, "Борщ")
        compare(findChild(first, "itemStatusLabel").text, "Готовится")
        compare(findChild(first, "itemStatusPill").color, Theme.colorOrange)
        compare(findChild(first, "departmentStripe").color, Theme.colorBrand)
        compare(findChild(first, "itemStatusPill").width,
                findChild(first, "itemStatusLabel").width + DpiSettings.scaling(12))
        compare(findChild(first, "itemTimeLabel").text, "01:05")
        tryCompare(findChild(first, "itemTimeLabel"), "text", "01:06", 3000)
        const second = view.itemAtIndex(1)
        compare(findChild(second, "itemQuantityLabel").text, "0.5 л")
        compare(findChild(second, "itemStatusLabel").text, "Готово")
        compare(findChild(second, "itemStatusPill").color, Theme.colorGreen)
        compare(findChild(second, "departmentStripe").color, "#ff0000")
        const third = view.itemAtIndex(2)
        compare(findChild(third, "itemStatusLabel").text, "Не готовится")
        compare(findChild(third, "itemStatusPill").color, Theme.colorBackgroundLight)

        items.setProperty(0, "statusRole", "ready")
        compare(findChild(view.itemAtIndex(0), "itemStatusLabel").text, "Готово")
    }

    function test_headerTexts() {
        const card = makeCard({ orderNumber: "42", orderTable: "5", orderHall: "Веранда",
                                personFirstName: "Иван", personLastName: "Петров", delegateNumber: 3 })
        compare(findChild(card, "orderNumberLabel").text, "#42")
        compare(findChild(card, "orderTableLabel").text, "5 стол")
        compare(findChild(card, "orderHallLabel").text, "Веранда")
        compare(findChild(card, "waiterNameLabel").text, "Иван Петров")
        compare(findChild(card, "delegateNumberLabel").text, "3")
        compare(findChild(card, "orderTimeLabel").text, "00:00")

        card.personLastName = ""
        compare(findChild(card, "waiterNameLabel").text, "")
        card.orderNumber = ""
        compare(findChild(card, "orderNumberLabel").text, "#0")
    }

    // The table takes the width its text needs and the hall the rest of the
    // room between the order's time and the time in work; a name shown alone
    // takes all of it, and a long hall name is cut with an ellipsis.
    function test_tableAndHallLabels_data() {
        return [
            { tag: "both", table: "5", hall: "Веранда" },
            { tag: "no hall", table: "5", hall: "" },
            { tag: "no table", table: "", hall: "Веранда" },
            { tag: "long hall", table: "12", hall: "Большой зал на втором этаже у окна" }
        ]
    }

    function test_tableAndHallLabels(data) {
        const card = makeCard({ orderTable: data.table, orderHall: data.hall, orderNumber: "17",
                                orderTimeStart: Date.now() / 1000 - 7200 })
        const table = findChild(card, "orderTableLabel")
        const hall = findChild(card, "orderHallLabel")
        const row = table.parent
        compare(table.visible, data.table !== "")
        compare(hall.visible, data.hall !== "")
        verify(row.width >= DpiSettings.scaling(100))
        const timeBox = findChild(card, "inWorkTimeBox")
        verify(row.mapToItem(timeBox.parent, row.width, 0).x <= timeBox.x - DpiSettings.scaling(8))
        if (table.visible && hall.visible) {
            compare(table.width, table.implicitWidth)
            verify(!table.truncated)
            compare(table.width + row.spacing + hall.width, row.width)
            compare(hall.truncated, data.tag === "long hall")
        } else {
            compare((table.visible ? table : hall).width, row.width)
        }
    }

    function test_elapsedTimeCrossesTheHour() {
        const card = makeCard({ orderTimeStart: Date.now() / 1000 - 3599 + 0.4 })
        const label = findChild(card, "inWorkTimeLabel")
        compare(label.text, "59:58")
        tryCompare(label, "text", "01:00:00", 3000)
    }

    // Every card and item line shows its time as of the one shared clock:
    // moving the clock moves them all at once, with no timer of their own.
    function test_timesFollowTheSharedClock() {
        const start = Math.floor(Date.now() / 1000) - 10
        const items = makeItems([itemRow(1, "Борщ", "ready", 20, "", "шт")])
        const cards = [makeCard({ orderTimeStart: start, receiptItemModel: items }),
                       makeCard({ orderTimeStart: start - 60 })]
        const line = findChild(cards[0], "orderItemsView").itemAtIndex(0)
        const itemStart = items.get(0).createdAtRole
        Ticker.now = start * 1000 + 3661 * 1000
        compare(findChild(cards[0], "inWorkTimeLabel").text, "01:01:01")
        compare(findChild(cards[1], "inWorkTimeLabel").text, "01:02:01")
        compare(findChild(line, "itemTimeLabel").text, Utils.periodUntil(itemStart, Ticker.now))
        Ticker.refresh()
        verify(findChild(cards[0], "inWorkTimeLabel").text.startsWith("00:1"))
        const before = Ticker.now
        tryVerify(() => Ticker.now >= before + 1000, 3000)
    }

    function test_stopwatchFollowsTheme() {
        const card = makeCard({})
        const icon = findChild(card, "stopwatchIcon")
        const saved = Theme.theme
        Theme.theme = "dark"
        compare(String(icon.source), "qrc:/icons/stopwatch-white.svg")
        Theme.theme = "light"
        compare(String(icon.source), "qrc:/icons/stopwatch-gray.svg")
        Theme.theme = saved
    }

    // The item's clock is white in the dark theme and takes the theme's
    // icon colour in the light one, where white would vanish on the row.
    function test_itemClockFollowsTheme() {
        const card = makeCard({ receiptItemModel: makeItems([itemRow(1, "Борщ", "ready", 5, "", "шт")]) })
        const row = findChild(card, "orderItemsView").itemAtIndex(0)
        const clock = findChild(row, "itemClockIcon")
        const saved = Theme.theme
        Theme.theme = "dark"
        verify(!clock.isTinted)
        Theme.theme = "light"
        verify(clock.isTinted)
        verify(Qt.colorEqual(findChild(clock, "iconTint").color, Theme.colorIconPrimary))
        Theme.theme = saved
    }

    // A name of three lines stays inside its row, below the row's top edge
    // and above the status, and an age of a hundred hours shows whole.
    function test_longNameAndLongAgeFit() {
        const name = "Суп дня с домашней лапшой, зеленью и сметаной, двойная порция с гренками"
        const card = makeCard({ receiptItemModel: makeItems([itemRow(1, name, "ready", 101 * 3600 + 4 * 60 + 13, "", "шт")]) })
        const row = findChild(card, "orderItemsView").itemAtIndex(0)
        const label = findChild(row, "itemNameLabel")
        verify(label.lineCount >= 3, "lines: " + label.lineCount)
        const top = label.mapToItem(row, 0, 0).y
        verify(top >= 0, "name top " + top)
        const pill = findChild(row, "itemStatusPill")
        verify(top + label.height <= pill.mapToItem(row, 0, 0).y, "name over the status")
        verify(pill.mapToItem(row, 0, 0).y + pill.height <= row.height, "status inside the row")

        const age = findChild(row, "itemTimeLabel")
        compare(age.text.substring(0, 7), "101:04:")
        verify(age.width >= age.implicitWidth, "age clipped: " + age.width + " < " + age.implicitWidth)
        const clock = findChild(row, "itemClockIcon")
        verify(clock.x + clock.width <= age.x, "clock over the age")
        verify(label.mapToItem(row, label.width, 0).x <= clock.mapToItem(row, 0, 0).x, "name under the clock")
        verify(age.mapToItem(row, age.width, 0).x <= row.width, "age beyond the row")
    }

    function test_creationTimeShownAsClockTime() {
        const start = 1700000000
        const card = makeCard({ orderTimeStart: start })
        compare(findChild(card, "orderTimeLabel").text, Utils.getTime(start))
    }

    function test_longListIsBoundAndScrollsBySteps() {
        const rows = []
        for (let i = 0; i < 12; ++i)
            rows.push(itemRow(1, "Позиция " + i, "ready", 1, "", "шт"))
        const card = makeCard({ receiptItemModel: makeItems(rows), listHeight: 400, isSelected: true })
        const view = findChild(card, "orderItemsView")
        const bound = 400 - DpiSettings.scaling(48) - DpiSettings.scaling(32) - DpiSettings.scaling(40)
        compare(view.height, bound)
        verify(view.interactive)
        verify(findChild(view, "itemsScrollIndicator").visible)

        card.scrollDown()
        compare(view.contentY - view.originY, 0)
        card.scrollUp()
        tryCompare(view, "contentY", view.originY + 60)

        const end = view.contentHeight - view.height
        for (let step = 0; step < 40 && view.contentY - view.originY < end; ++step) {
            card.scrollUp()
            tryVerify(function () { return !card.isScrolling }, 1000)
        }
        fuzzyCompare(view.contentY - view.originY, end, 0.01)
        card.scrollUp()
        fuzzyCompare(view.contentY - view.originY, end, 0.01)

        card.scrollDown()
        tryVerify(function () { return Math.abs(view.contentY - view.originY - (end - 60)) < 0.01 }, 1000)

        // Two quick presses move two whole steps.
        card.scrollDown()
        card.scrollDown()
        tryVerify(function () { return Math.abs(view.contentY - view.originY - (end - 180)) < 0.01 }, 1000)
    }

    function test_shortListIsNotScrollable() {
        const card = makeCard({ receiptItemModel: makeItems([itemRow(1, "Чай", "ready", 1, "", "шт")]) })
        const view = findChild(card, "orderItemsView")
        compare(view.height, view.contentHeight)
        verify(!view.interactive)
        verify(!findChild(view, "itemsScrollIndicator").visible)
        card.scrollUp()
        card.scrollDown()
        compare(view.contentY - view.originY, 0)
    }

    function test_hintBubbles() {
        const card = makeCard({ statusName: "new", isEnabledPackaged: true, isVisible: true })
        verify(!card.numberToolTip.opened && !card.numberToolTip.visible)
        card.isToolTipsIsOpened = true
        tryVerify(function () { return card.numberToolTip.visible && card.enterToolTip.visible })
        compare(card.numberToolTip.toolTipText, String(card.delegateNumber))

        card.isVisible = false
        tryVerify(function () { return !card.numberToolTip.visible && !card.enterToolTip.visible })
        card.isVisible = true
        tryVerify(function () { return card.numberToolTip.visible && card.enterToolTip.visible })
        card.isToolTipsIsOpened = false
        tryVerify(function () { return !card.numberToolTip.visible && !card.enterToolTip.visible })
    }

    function test_noEnterBubbleWithoutButton() {
        const card = makeCard({ statusName: "packaged", isEnabledGiven: false, isVisible: true })
        card.isToolTipsIsOpened = true
        tryVerify(function () { return card.numberToolTip.visible })
        verify(!card.enterToolTip.visible)
    }

    function test_cardCreatedWhileHintsAreOn() {
        const card = makeCard({ statusName: "new", isVisible: true, isToolTipsIsOpened: true })
        tryVerify(function () { return card.numberToolTip.visible && card.enterToolTip.visible })
    }
}
