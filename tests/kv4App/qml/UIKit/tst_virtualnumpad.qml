import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVVirtualNumpad"
    width: 500
    height: 500
    when: windowShown
    visible: true

    property real savedDpi: 0

    // The pad edits a real text item and follows its cursor, as the keyboard
    // dialog wires it.
    Component {
        id: hostComponent
        Item {
            property alias field: _field
            property alias pad: _pad
            width: 400
            height: 400

            TextInput {
                id: _field
                width: 300
                height: 20
            }

            KVVirtualNumpad {
                id: _pad
                y: 40
                textInput: _field
                cursorPosition: _field.cursorPosition
            }
        }
    }

    SignalSpy { id: enterSpy; signalName: "enterClicked" }

    function s(n) { return DpiSettings.scaling(n) }

    function init() { savedDpi = DpiSettings.dpi }
    function cleanup() { DpiSettings.dpi = savedDpi; Theme.theme = "dark" }

    function make(text, cursor) {
        const host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        host.field.text = text
        host.field.cursorPosition = cursor
        enterSpy.clear()
        enterSpy.target = host.pad
        waitForRendering(host)
        return host
    }

    function key(host, name) {
        const found = findChild(host.pad, "numpadKey_" + name)
        verify(found, "key " + name)
        return found
    }

    function test_keysStandInFourRows_data() {
        return [
            { tag: "1", column: 0, row: 0 }, { tag: "-", column: 3, row: 0 },
            { tag: "4", column: 0, row: 1 }, { tag: "space", column: 3, row: 1 },
            { tag: "9", column: 2, row: 2 }, { tag: "delete", column: 3, row: 2 },
            { tag: ",", column: 0, row: 3 }, { tag: "0", column: 1, row: 3 },
            { tag: ".", column: 2, row: 3 }, { tag: "enter", column: 3, row: 3 }
        ]
    }

    function test_keysStandInFourRows(data) {
        const host = make("", 0)
        const cell = key(host, data.tag)
        const origin = cell.mapToItem(host.pad, 0, 0)
        const block = 4 * host.pad.wrem + 3 * 5
        const left = host.pad.width / 2 - block / 2
        fuzzyCompare(origin.x, left + data.column * (host.pad.wrem + 5), 1)
        fuzzyCompare(origin.y, data.row * (host.pad.hrem + s(5)), 1)
        compare(cell.width, host.pad.wrem)
        compare(cell.height, host.pad.hrem)
    }

    function test_typingInsertsAtTheCursor_data() {
        return [
            { tag: "digit in the middle", text: "12", cursor: 1, key: "5", expected: "152", after: 2 },
            { tag: "minus at the start", text: "12", cursor: 0, key: "-", expected: "-12", after: 1 },
            { tag: "comma at the end", text: "12", cursor: 2, key: ",", expected: "12,", after: 3 },
            { tag: "full stop", text: "1,5", cursor: 3, key: ".", expected: "1,5.", after: 4 },
            { tag: "space", text: "12", cursor: 1, key: "space", expected: "1 2", after: 2 },
            { tag: "zero into empty", text: "", cursor: 0, key: "0", expected: "0", after: 1 }
        ]
    }

    function test_typingInsertsAtTheCursor(data) {
        const host = make(data.text, data.cursor)
        mouseClick(key(host, data.key))
        compare(host.field.text, data.expected)
        compare(host.field.cursorPosition, data.after)
        compare(enterSpy.count, 0)
    }

    function test_deleteRemovesBeforeTheCursor_data() {
        return [
            { tag: "at the end", text: "1234", cursor: 4, expected: "123", after: 3 },
            { tag: "in the middle", text: "1234", cursor: 2, expected: "134", after: 1 },
            { tag: "at the start", text: "1234", cursor: 0, expected: "1234", after: 0 },
            { tag: "empty", text: "", cursor: 0, expected: "", after: 0 }
        ]
    }

    function test_deleteRemovesBeforeTheCursor(data) {
        const host = make(data.text, data.cursor)
        mouseClick(key(host, "delete"))
        compare(host.field.text, data.expected)
        compare(host.field.cursorPosition, data.after)
    }

    function test_keysActAtThePress() {
        const host = make("", 0)
        const seven = key(host, "7")
        mousePress(seven)
        compare(host.field.text, "7")
        mouseMove(seven, seven.width * 4, seven.height * 4, -1, Qt.LeftButton)
        mouseRelease(seven, seven.width * 4, seven.height * 4)
        compare(host.field.text, "7")
    }

    function test_holdingDeleteRepeatsUntilRelease() {
        const host = make("123456", 6)
        const del = key(host, "delete")
        mousePress(del)
        compare(host.field.text, "12345")
        // Nothing more before the hold delay.
        wait(300)
        compare(host.field.text, "12345")
        tryVerify(() => host.field.text.length <= 3, 3000, "repeat after the hold")
        mouseRelease(del)
        const left = host.field.text
        wait(200)
        compare(host.field.text, left)
        compare(host.field.cursorPosition, left.length)
    }

    function test_holdingDeleteStopsAtTheStart() {
        const host = make("12", 2)
        const del = key(host, "delete")
        mousePress(del)
        tryCompare(host.field, "text", "", 3000)
        wait(200)
        compare(host.field.text, "")
        compare(host.field.cursorPosition, 0)
        mouseRelease(del)
    }

    function test_enterOnlyReports() {
        const host = make("12", 1)
        mouseClick(key(host, "enter"))
        compare(enterSpy.count, 1)
        compare(host.field.text, "12")
        compare(host.field.cursorPosition, 1)
    }

    function test_keySizeDropsTheFraction() {
        DpiSettings.dpi = 240
        const host = make("", 0)
        compare(host.pad.hrem, 82)
        compare(host.pad.wrem, 82)
        compare(key(host, "5").width, 82)
        compare(key(host, "5").height, 82)
    }

    function test_iconsFollowTheTheme_data() {
        return [
            { tag: "dark", theme: "dark", space: "qrc:/icons/space-white.svg", del: "qrc:/icons/delete-white.svg" },
            { tag: "light", theme: "light", space: "qrc:/icons/space-black.svg", del: "qrc:/icons/delete-black.svg" }
        ]
    }

    function test_iconsFollowTheTheme(data) {
        const host = make("", 0)
        Theme.theme = data.theme
        compare(key(host, "space").icon, data.space)
        compare(key(host, "delete").icon, data.del)
        compare(key(host, "delete").type, "second")
        compare(key(host, "enter").text, "Ввод")
    }
}
