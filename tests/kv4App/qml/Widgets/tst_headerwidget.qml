import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "HeaderWidget"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    readonly property var orderPageMenu: [
        { "type": "support", "icon": "qrc:/icons/support-white.svg", "text": "Техническая поддержка" },
        { "type": "settings", "icon": "qrc:/icons/settings-white.svg", "text": "Настройки" }
    ]

    ListModel {
        id: _devices
        ListElement { name: "Касса 1"; online: true }
        ListElement { name: "Кухня"; online: false }
    }

    Component {
        id: _headerComponent
        HeaderWidget {
            x: 8
            y: 8
            width: 1264
            firstname: "Иван"
            lastname: "Петров"
            post: "Упаковщик"
            localSyncIsEnabled: false
            typeLocalSync: "websocket"
            localSyncIsConnected: false
            localDeviceModel: _devices
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function makeHeader(props) {
        const header = createTemporaryObject(_headerComponent, _test, props)
        verify(header !== null)
        waitForRendering(header)
        return header
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function numbers(header) {
        return header.toolBarModel.map(function (record) { return record.number })
    }

    function clickTab(header, index) {
        const bar = header.toolBar
        mouseClick(bar, bar.width / 3 * (index + 0.5), bar.height / 2)
    }

    function test_layout() {
        const header = makeHeader({})
        compare(header.height, DpiSettings.scaling(64))
        compare(header.userProfile.height, DpiSettings.scaling(64))
        compare(header.userProfile.width, DpiSettings.scaling(274))
        compare(findChild(header, "lockButton").width, DpiSettings.scaling(64))
        compare(header.statusConnect.height, DpiSettings.scaling(64))
        compare(header.toolBar.width, DpiSettings.scaling(475))
    }

    function test_toolBarModelFollowsCountsAndShift() {
        const header = makeHeader({ allOrdersCount: 5, readyOrdersCount: 2, currentOrdersCount: 3 })
        compare(header.toolBarModel.map(function (r) { return r.name }), ["Все заказы", "Готовы", "Готовятся"])
        compare(header.toolBarModel.map(function (r) { return r.type }), ["allOrders", "readyOrders", "currentOrders"])
        compare(numbers(header), [5, 2, 3])
        compare(header.toolBar.model, header.toolBarModel)

        header.readyOrdersCount = 4
        compare(numbers(header), [5, 4, 3])
        header.isGeneralShiftOpened = false
        compare(numbers(header), [0, 0, 0])
        header.allOrdersCount = 9
        compare(numbers(header), [0, 0, 0])
        compare(header.toolBar.model, header.toolBarModel)
        header.isGeneralShiftOpened = true
        compare(numbers(header), [9, 4, 3])
    }

    // The counts change with every order that comes or goes: the tabs stay
    // the same items and show the new numbers.
    function test_countsChangeTheTabsInPlace() {
        const header = makeHeader({ allOrdersCount: 1 })
        const tabs = [0, 1, 2].map(i => findChild(header.toolBar, "toolBarItem" + i))
        for (let count = 2; count <= 40; ++count) {
            header.allOrdersCount = count
            header.readyOrdersCount = count - 1
        }
        compare([0, 1, 2].map(i => findChild(header.toolBar, "toolBarItem" + i)), tabs)
        compare(tabs.map(tab => findChild(tab, "toolBarNumber").text), ["40", "39", "0"])
    }

    function test_tabClickGivesType_data() {
        return [
            { tag: "first tab", index: 0, type: "allOrders" },
            { tag: "second tab", index: 1, type: "readyOrders" },
            { tag: "third tab", index: 2, type: "currentOrders" }
        ]
    }

    function test_tabClickGivesType(data) {
        const header = makeHeader({})
        const spy = spyOn(header, "toolBarClicked")
        clickTab(header, data.index)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.type)
        compare(header.toolBar.currentIndex, data.index)
        compare(header.toolBar.lastSavedIndex, data.index)
    }

    function test_slashOnLastTabWrapsToFirst() {
        const header = makeHeader({})
        clickTab(header, 2)
        const spy = spyOn(header, "toolBarClicked")
        header.moveKVToolBar()
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "allOrders")
        compare(header.toolBar.currentIndex, 0)
        header.moveKVToolBar()
        compare(spy.signalArguments[1][0], "readyOrders")
    }

    function test_selectionKeptWhenCountsChange() {
        const header = makeHeader({ allOrdersCount: 3, readyOrdersCount: 1, currentOrdersCount: 2 })
        clickTab(header, 1)
        header.readyOrdersCount = 2
        compare(header.toolBar.currentIndex, 1)
        header.isGeneralShiftOpened = false
        compare(header.toolBar.currentIndex, 1)
        verify(!header.toolBar.isModelChanged)
    }

    // After the counts changed, the operator's next tap must win.
    function test_tapAfterCountChangeIsNotOverridden() {
        const header = makeHeader({ allOrdersCount: 3 })
        clickTab(header, 1)
        header.allOrdersCount = 4
        const spy = spyOn(header, "toolBarClicked")
        clickTab(header, 2)
        compare(header.toolBar.currentIndex, 2)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "currentOrders")
    }

    function test_resetToolBar() {
        const header = makeHeader({ allOrdersCount: 3 })
        clickTab(header, 2)
        const spy = spyOn(header, "toolBarClicked")
        header.resetToolBar()
        compare(header.toolBar.currentIndex, 0)
        compare(spy.count, 0)
        // The highlight stays with the all-orders page shown after the next login.
        header.allOrdersCount = 5
        compare(header.toolBar.currentIndex, 0)
    }

    function test_menuEntriesToSignals_data() {
        return [
            { tag: "support", type: "support", signalName: "supportClicked" },
            { tag: "settings", type: "settings", signalName: "settingsClicked" },
            { tag: "package", type: "package", signalName: "packgeClicked" },
            { tag: "unknown", type: "logout", signalName: "" }
        ]
    }

    function test_menuEntriesToSignals(data) {
        const header = makeHeader({ modelPopup: [
            { "type": "other", "icon": "qrc:/icons/support-white.svg", "text": "Другое" },
            { "type": data.type, "icon": "qrc:/icons/settings-white.svg", "text": "Пункт" }
        ] })
        const names = ["supportClicked", "settingsClicked", "packgeClicked"]
        const spies = names.map(function (n) { return spyOn(header, n) })
        const openSpy = spyOn(header, "popupOpen")
        header.openPopup()
        tryCompare(header, "isPopupOpened", true)
        compare(openSpy.count, 1)
        header.nextPopupType()
        header.nextPopupType()
        header.keyEnterPressed()
        tryCompare(header, "isPopupOpened", false)
        for (let i = 0; i < names.length; ++i)
            compare(spies[i].count, names[i] === data.signalName ? 1 : 0, names[i])
    }

    function test_enterWithoutSelectionDoesNothing() {
        const header = makeHeader({ modelPopup: orderPageMenu })
        const spy = spyOn(header, "supportClicked")
        header.openPopup()
        tryCompare(header, "isPopupOpened", true)
        header.keyEnterPressed()
        compare(spy.count, 0)
        verify(header.isPopupOpened)
        header.closePopup()
        tryCompare(header, "isPopupOpened", false)
    }

    function test_profileTapOpensMenu() {
        const header = makeHeader({ modelPopup: orderPageMenu })
        mouseClick(header.userProfile)
        tryCompare(header, "isPopupOpened", true)
        mouseClick(header.userProfile)
        verify(header.isPopupOpened)
        header.closePopup()
        tryCompare(header, "isPopupOpened", false)
    }

    function test_settingsPageShowsBackAndTitle() {
        const header = makeHeader({ isScrollPageVisible: false, title: "Настройки" })
        verify(findChild(header, "titleRow").visible)
        compare(findChild(header, "titleLabel").text, "Настройки")
        verify(!header.toolBar.visible)
        verify(!findChild(header, "pageCounter").visible)
        const spy = spyOn(header, "backClicked")
        mouseClick(findChild(header, "backButton"))
        compare(spy.count, 1)

        header.isScrollPageVisible = true
        verify(!findChild(header, "titleRow").visible)
        verify(header.toolBar.visible)
        verify(findChild(header, "pageCounter").visible)
    }

    function test_pageCounter() {
        const header = makeHeader({})
        compare(findChild(header, "pageCounterLabel").text, "стр 0/0")
        const prev = findChild(header, "prevButton")
        const next = findChild(header, "nextButton")
        verify(!prev.enabled && !next.enabled)
        compare(String(prev.source), "qrc:/icons/arrow-back-disabled.svg")
        compare(String(next.source), "qrc:/icons/arrow-to-disabled.svg")

        header.currentPage = 2
        header.allPages = 3
        header.isCanScrollPrev = true
        header.isCanScrollNext = true
        compare(findChild(header, "pageCounterLabel").text, "стр 2/3")
        compare(String(prev.source), "qrc:/icons/arrow-back-white.svg")
        compare(String(next.source), "qrc:/icons/arrow-to-white.svg")
        const prevSpy = spyOn(header, "prevClicked")
        const nextSpy = spyOn(header, "nextClicked")
        mouseClick(prev)
        mouseClick(next)
        compare(prevSpy.count, 1)
        compare(nextSpy.count, 1)
    }

    function test_lockButton() {
        const header = makeHeader({})
        const spy = spyOn(header, "blockClicked")
        mouseClick(findChild(header, "lockButton"))
        compare(spy.count, 1)
    }

    function test_statusBadgeHiddenWithoutTitle() {
        const header = makeHeader({ statusColor: "#FFFFFF" })
        verify(!findChild(header, "statusBadge").visible)
        header.statusTitle = "Проверка"
        verify(findChild(header, "statusBadge").visible)
        compare(findChild(header, "statusBadge").color, "#ffffff")
    }

    function test_fiveQuickTapsOnLogoOpenServiceMenu() {
        const header = makeHeader({})
        const spy = spyOn(header, "secretMenuCalled")
        const counter = findChild(header, "logoClickCounter")
        for (let i = 0; i < 4; ++i)
            mouseClick(counter)
        compare(spy.count, 0)
        mouseClick(counter)
        compare(spy.count, 1)

        // Four taps, a pause longer than a second, one more: the count starts again.
        for (let i = 0; i < 4; ++i)
            mouseClick(counter)
        // The pause timer drops the run; wait for that rather than for a fixed
        // time, which a loaded machine may overrun before the timer fires.
        tryCompare(counter, "clickCount", 0, 5000)
        mouseClick(counter)
        compare(spy.count, 1)
        for (let i = 0; i < 4; ++i)
            mouseClick(counter)
        compare(spy.count, 2)
    }

    function test_connectionIconOpensPopup() {
        const header = makeHeader({ httpIsConnected: true })
        verify(!header.popupConnect.opened)
        mouseClick(header.statusConnect)
        tryCompare(header.popupConnect, "opened", true)
        header.popupConnect.close()
        tryCompare(header.popupConnect, "opened", false)
    }
}
