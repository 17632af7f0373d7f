import QtQuick
import QtTest
import kv4App

// The list of keyboard layouts: a tap reports the code, a press beside it closes it.
TestCase {
    id: _testCase
    name: "KVLanguagePopup"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Item {
        id: _globe
        x: 50
        y: 300
        width: 40
        height: 40
    }

    Component {
        id: _popupComponent
        KVLanguagePopup {
            y: -height - DpiSettings.scaling(8)
        }
    }

    Component {
        id: _spyComponent
        SignalSpy { signalName: "clicked" }
    }

    function layouts(count) {
        const rows = [{ title: "Русский", code: "ru-RU" }, { title: "English", code: "en-US" }]
        for (let i = rows.length; i < count; ++i)
            rows.push({ title: "Раскладка " + i, code: "x-" + i })
        return rows
    }

    function make(count) {
        const popup = createTemporaryObject(_popupComponent, _globe, { model: layouts(count) })
        popup.open()
        tryCompare(popup, "opened", true)
        waitForRendering(popup.contentItem)
        return popup
    }

    function test_height_data() {
        return [
            { tag: "two rows", rows: 2, scrolls: false },
            { tag: "six rows", rows: 6, scrolls: false },
            { tag: "seven rows", rows: 7, scrolls: true },
            { tag: "ten rows", rows: 10, scrolls: true }
        ]
    }

    function test_height(data) {
        const popup = make(data.rows)
        const rowsHeight = data.rows * DpiSettings.scaling(25)
        compare(popup.width, DpiSettings.scaling(150))
        compare(popup.height, Math.min(popup.width, rowsHeight))
        const flickable = findChild(popup.contentItem, "languageFlickable") || popup.contentItem
        compare(flickable.interactive, data.scrolls)
    }

    function test_tapReportsTheCodeAndStaysOpen() {
        const popup = make(2)
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: popup })
        const english = findChild(popup.contentItem, "languageRow1")
        compare(english.text, "English")
        mouseClick(english)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "en-US")
        verify(popup.opened)
        mouseClick(findChild(popup.contentItem, "languageRow0"))
        compare(spy.signalArguments[1][0], "ru-RU")
    }

    function test_pressedRowColour() {
        const popup = make(2)
        const row = findChild(popup.contentItem, "languageRow0")
        verify(Qt.colorEqual(row.color, "#FFFFFF"))
        mousePress(row)
        verify(Qt.colorEqual(row.color, "#4389CB"))
        mouseRelease(row)
        verify(Qt.colorEqual(row.color, "#FFFFFF"))
    }

    function test_pressOnTheParentKeepsItPressBesideClosesIt() {
        const popup = make(2)
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: popup })
        mouseClick(_globe)
        wait(50)
        verify(popup.opened)
        mouseClick(_testCase, 350, 50)
        tryCompare(popup, "visible", false)
        compare(spy.count, 0)
    }
}
