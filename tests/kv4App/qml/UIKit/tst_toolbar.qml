import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVToolBar"
    width: 600
    height: 200
    when: windowShown
    visible: true

    readonly property var orders: [
        { name: "Все заказы", number: 7, type: "allOrders" },
        { name: "Готовы", number: 0, type: "readyOrders" },
        { name: "Готовятся", number: 12, type: "currentOrders" }
    ]

    Component {
        id: barComponent
        KVToolBar { width: 475 }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function make(model) {
        const bar = createTemporaryObject(barComponent, testCase, model === undefined ? {} : { model: model })
        verify(bar)
        clickSpy.clear()
        clickSpy.target = bar
        return bar
    }

    function item(bar, index) {
        return findChild(bar, "toolBarItem" + index)
    }

    function clicks() {
        const result = []
        for (let i = 0; i < clickSpy.count; ++i)
            result.push(clickSpy.signalArguments[i][0])
        return result
    }

    function test_defaultModel() {
        const bar = make()
        compare(bar.model.length, 2)
        compare(bar.currentIndex, 0)
        compare(findChild(item(bar, 0), "toolBarName").text, "left")
        compare(findChild(item(bar, 1), "toolBarNumber").text, "2")
    }

    function test_showsNamesAndCounts() {
        const bar = make(orders)
        for (let i = 0; i < orders.length; ++i) {
            const delegate = item(bar, i)
            verify(delegate)
            compare(findChild(delegate, "toolBarName").text, orders[i].name)
            compare(findChild(delegate, "toolBarNumber").text, String(orders[i].number))
            compare(delegate.implicitWidth, 475 / 3)
        }
    }

    function test_moveCurrentIndex_data() {
        return [
            { tag: "from the first", start: 0, end: 1, signals: [1] },
            { tag: "from the middle", start: 1, end: 2, signals: [2] },
            { tag: "wraps from the last", start: 2, end: 0, signals: [-1, 0] },
            { tag: "from none", start: -1, end: 0, signals: [0] }
        ]
    }

    function test_moveCurrentIndex(data) {
        const bar = make(orders)
        bar.currentIndex = data.start
        compare(clickSpy.count, 0)
        bar.moveCurrentIndex()
        compare(clicks(), data.signals)
        compare(bar.currentIndex, data.end)
    }

    function test_walksRound() {
        const bar = make(orders)
        for (let i = 0; i < 3; ++i)
            bar.moveCurrentIndex()
        compare(clicks(), [1, 2, -1, 0])
        compare(bar.currentIndex, 0)
    }

    function test_clickSelectsAndReports() {
        const bar = make(orders)
        mouseClick(item(bar, 2))
        compare(bar.currentIndex, 2)
        mouseClick(item(bar, 1))
        mouseClick(item(bar, 1))
        compare(clicks(), [2, 1, 1])
        compare(bar.currentIndex, 1)
    }

    // The reported index is the one read after the click moved the selection:
    // a handler of the index change may move it again.
    Component {
        id: redirectingBar
        KVToolBar {
            width: 475
            onCurrentIndexChanged: if (currentIndex === 2) currentIndex = 0
        }
    }

    function test_clickReportsIndexAfterHandlers() {
        const bar = createTemporaryObject(redirectingBar, testCase, { model: orders })
        clickSpy.clear()
        clickSpy.target = bar
        mouseClick(item(bar, 2))
        compare(clicks(), [0])
    }

    function test_writingCurrentIndexEmitsNothing() {
        const bar = make(orders)
        bar.currentIndex = 2
        bar.currentIndex = 0
        compare(clickSpy.count, 0)
        const highlight = findChild(bar, "toolBarHighlight")
        tryCompare(highlight, "x", item(bar, 0).x)
        tryCompare(highlight, "width", item(bar, 0).implicitWidth)
    }

    function test_highlightFollows() {
        const bar = make(orders)
        const highlight = findChild(bar, "toolBarHighlight")
        mouseClick(item(bar, 1))
        tryCompare(highlight, "x", item(bar, 1).x)
        tryCompare(highlight, "width", 475 / 3)
    }

    // An array of the same length keeps the items and shows its texts on
    // them; one of another length builds the items it needs.
    function test_newArrayKeepsItemsOfTheSameLength_data() {
        return [
            { tag: "new counters", model: orders.map(o => ({ name: o.name, number: o.number + 5, type: o.type })), kept: true },
            { tag: "one item fewer", model: orders.slice(0, 2), kept: false },
            { tag: "one item more", model: orders.concat([{ name: "Выданы", number: 1, type: "given" }]), kept: false }
        ]
    }

    function test_newArrayKeepsItemsOfTheSameLength(data) {
        const bar = make(orders)
        const first = item(bar, 0)
        bar.model = data.model
        compare(item(bar, 0) === first, data.kept)
        let total = 0
        for (let i = 0; i < data.model.length; ++i) {
            compare(findChild(item(bar, i), "toolBarName").text, data.model[i].name)
            compare(findChild(item(bar, i), "toolBarNumber").text, String(data.model[i].number))
            total += item(bar, i).implicitWidth
        }
        verify(Math.abs(total - 475) < 0.01, "items fill the bar: " + total)
        verify(!item(bar, data.model.length))
        compare(bar.currentIndex, 0)
    }

    // Items are equal while every name fits; a bar too narrow for that (a
    // 1024 wide screen) gives each item room in proportion to its name, so
    // that the long names stay whole where the short ones have room to spare.
    function test_narrowBarGivesLongNamesRoom_data() {
        return [
            { tag: "roomy", width: 475, equal: true },
            { tag: "narrow", width: 380, equal: false }
        ]
    }

    function test_narrowBarGivesLongNamesRoom(data) {
        const bar = make(orders)
        bar.width = data.width
        waitForRendering(bar)
        const widths = [0, 1, 2].map(i => item(bar, i).implicitWidth)
        verify(Math.abs(widths[0] + widths[1] + widths[2] - data.width) < 0.01)
        compare(widths[0] === widths[1] && widths[1] === widths[2], data.equal)
        for (let i = 0; i < 3; ++i) {
            const name = findChild(item(bar, i), "toolBarName")
            verify(!name.truncated, name.text + " cut at " + data.width)
            verify(name.mapToItem(item(bar, i), 0, 0).x >= 0)
        }
    }

    // A new array starts again at the first item, without a click; the user
    // keeps its own saved index and flag.
    function test_modelReplacement() {
        const bar = make(orders)
        bar.lastSavedIndex = 2
        bar.isModelChanged = true
        mouseClick(item(bar, 2))
        clickSpy.clear()
        const counts = orders.map(o => ({ name: o.name, number: o.number + 1, type: o.type }))
        bar.model = counts
        compare(bar.currentIndex, 0)
        compare(clickSpy.count, 0)
        compare(bar.lastSavedIndex, 2)
        verify(bar.isModelChanged)
        compare(findChild(item(bar, 0), "toolBarNumber").text, "8")
        bar.model = []
        compare(bar.currentIndex, -1)
    }
}
