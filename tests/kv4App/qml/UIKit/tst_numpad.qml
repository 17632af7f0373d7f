import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "Numpad"
    width: 500
    height: 500
    when: windowShown
    visible: true

    Component {
        id: numpadComponent
        Numpad {}
    }

    SignalSpy { id: digitSpy; signalName: "numpadClicked" }
    SignalSpy { id: commaSpy; signalName: "commaClicked" }
    SignalSpy { id: deleteSpy; signalName: "deleteClicked" }

    function s(n) { return DpiSettings.scaling(n) }

    function make(props) {
        const numpad = createTemporaryObject(numpadComponent, testCase, props || {})
        verify(numpad)
        for (const spy of [digitSpy, commaSpy, deleteSpy]) {
            spy.clear()
            spy.target = numpad
        }
        waitForRendering(numpad)
        return numpad
    }

    function key(numpad, name) {
        const found = findChild(numpad, "numpadKey_" + name)
        verify(found, "key " + name)
        return found
    }

    function sameColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " expected " + expected)
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_digitKeysSendIntegers_data() {
        const rows = []
        for (let digit = 0; digit <= 9; ++digit)
            rows.push({ tag: "" + digit, digit: digit })
        return rows
    }

    function test_digitKeysSendIntegers(data) {
        const numpad = make()
        mouseClick(key(numpad, data.tag))
        compare(digitSpy.count, 1)
        const sent = digitSpy.signalArguments[0][0]
        compare(typeof sent, "number")
        compare(sent, data.digit)
        compare(commaSpy.count, 0)
        compare(deleteSpy.count, 0)
    }

    function test_gridPlacesKeysInRows_data() {
        return [
            { tag: "1", column: 0, row: 0 }, { tag: "3", column: 2, row: 0 },
            { tag: "5", column: 1, row: 1 }, { tag: "7", column: 0, row: 2 },
            { tag: "9", column: 2, row: 2 }, { tag: "comma", column: 0, row: 3 },
            { tag: "0", column: 1, row: 3 }, { tag: "delete", column: 2, row: 3 }
        ]
    }

    function test_gridPlacesKeysInRows(data) {
        const numpad = make()
        const cell = key(numpad, data.tag)
        const step = s(64) + s(24)
        fuzzyCompare(cell.x, data.column * step, 1)
        fuzzyCompare(cell.y, data.row * step, 1)
        fuzzyCompare(cell.width, s(64), 1)
        fuzzyCompare(cell.height, s(64), 1)
    }

    function test_commaAndDelete() {
        const numpad = make()
        mouseClick(key(numpad, "comma"))
        compare(commaSpy.count, 1)
        mouseClick(key(numpad, "delete"))
        compare(deleteSpy.count, 1)
        compare(digitSpy.count, 0)
    }

    function test_switchedOffKeysTakeNoClicks_data() {
        return [
            { tag: "no comma", props: { enableComma: false }, cell: "comma", spy: commaSpy },
            { tag: "no delete", props: { enableDeleted: false }, cell: "delete", spy: deleteSpy }
        ]
    }

    function test_switchedOffKeysTakeNoClicks(data) {
        const numpad = make(data.props)
        const step = s(64) + s(24)
        // Row 4 keeps the zero in the middle column; where the key was, a click does nothing.
        fuzzyCompare(key(numpad, "0").x, step, 1)
        mouseClick(numpad, data.cell === "comma" ? s(32) : 2 * step + s(32), 3 * step + s(32))
        compare(data.spy.count, 0)
        compare(digitSpy.count, 0)
        fuzzyCompare(numpad.width, s(240), 1)
        fuzzyCompare(numpad.height, s(328), 1)
    }

    function test_releaseOutsideEmitsNothing() {
        const numpad = make()
        const five = key(numpad, "5")
        mousePress(five, five.width / 2, five.height / 2)
        mouseMove(five, five.width * 3, five.height * 3, -1, Qt.LeftButton)
        // The pressed look lasts until the release, also off the key.
        sameColour(five.border.color, Theme.colorBrand, "ring while pressed outside")
        mouseRelease(five, five.width * 3, five.height * 3)
        compare(digitSpy.count, 0)
        sameColour(five.border.color, Theme.colorTextSecondary, "ring after release")
    }

    function test_pressFeedback_data() {
        return [
            { tag: "digit", key: "5", fills: true },
            { tag: "zero", key: "0", fills: false }
        ]
    }

    function test_pressFeedback(data) {
        const numpad = make()
        const cell = key(numpad, data.key)
        const label = findChild(cell, "numpadLabel")
        mousePress(cell, cell.width / 2, cell.height / 2)
        sameColour(cell.border.color, Theme.colorBrand, "ring")
        if (data.fills) {
            tryVerify(() => Qt.colorEqual(cell.color, Theme.colorBrand), 1000, "fill fades to brand")
            sameColour(label.color, Theme.colorTextButton, "label while pressed")
        } else {
            wait(150)
            sameColour(cell.color, "transparent", "fill")
            sameColour(label.color, Theme.colorTextPrimary, "label while pressed")
        }
        mouseRelease(cell, cell.width / 2, cell.height / 2)
        tryVerify(() => Qt.colorEqual(cell.color, "transparent"), 1000, "fill returns")
        sameColour(label.color, Theme.colorTextPrimary, "label after release")
    }

    function test_commaPressLightsOnlyTheRing() {
        const numpad = make()
        const cell = key(numpad, "comma")
        const ring = findChild(cell, "numpadRing")
        mousePress(cell, cell.width / 2, cell.height / 2)
        sameColour(ring.border.color, Theme.colorBrand, "ring")
        sameColour(ring.color, "transparent", "fill")
        mouseRelease(cell, cell.width / 2, cell.height / 2)
        sameColour(ring.border.color, Theme.colorTextSecondary, "ring after")
    }

    function test_quickClicksAreNotFiltered() {
        const numpad = make()
        const two = key(numpad, "2")
        mouseClick(two)
        mouseClick(two)
        compare(digitSpy.count, 2)
    }

    function test_disabledKeypadTakesNoPress() {
        const numpad = make({ enabled: false })
        const five = key(numpad, "5")
        mousePress(five)
        sameColour(five.border.color, Theme.colorTextSecondary, "no feedback")
        mouseRelease(five)
        mouseClick(key(numpad, "delete"))
        compare(digitSpy.count, 0)
        compare(deleteSpy.count, 0)
    }

    function test_themeRecolours() {
        const numpad = make()
        const label = findChild(key(numpad, "7"), "numpadLabel")
        sameColour(label.color, Theme.colorTextPrimary, "dark")
        Theme.theme = "light"
        sameColour(label.color, Theme.colorTextPrimary, "light")
        sameColour(findChild(numpad, "numpadDeleteTint").color, Theme.colorTextPrimary, "delete tint")
    }
}
