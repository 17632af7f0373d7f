import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVTextArea"
    width: 500
    height: 400
    when: windowShown
    visible: true

    Component {
        id: areaComponent
        KVTextArea {}
    }

    function s(n) { return DpiSettings.scaling(n) }

    function make(props) {
        const area = createTemporaryObject(areaComponent, testCase, props || {})
        verify(area)
        waitForRendering(area)
        return area
    }

    function sameColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " expected " + expected)
    }

    function test_heights_data() {
        return [
            { tag: "no caption", props: {}, height: 232, areaY: 0 },
            { tag: "caption of spaces", props: { headerText: "   " }, height: 232, areaY: 0 },
            { tag: "caption", props: { headerText: "Комментарий" }, height: 256, areaY: 24 },
            { tag: "own height", props: { areaHeight: s(100) }, height: 100, areaY: 0 }
        ]
    }

    function test_heights(data) {
        const area = make(data.props)
        fuzzyCompare(area.height, s(data.height), 1)
        fuzzyCompare(area.textArea.y, s(data.areaY), 1)
        fuzzyCompare(area.width, s(289), 1)
    }

    function test_clearAreaShowsThePlaceholder() {
        const area = make({ text: "что-то", placeholderText: "Введите текст" })
        area.clearArea()
        compare(area.text, "")
        compare(area.textArea.text, "")
        compare(area.textArea.placeholderText, "Введите текст")
    }

    function test_typingWrapsAndReturnStartsALine() {
        const area = make()
        mouseClick(area.textArea)
        verify(area.textArea.activeFocus)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_B)
        compare(area.text, "a\nb")
        compare(area.textArea.lineCount, 2)
    }

    function test_longWordBreaksInsideShortWordsWrapWhole() {
        const area = make()
        area.width = 120
        const inner = area.textArea
        compare(inner.width, 120)
        area.text = "x".repeat(80)
        verify(inner.lineCount > 1, "a long word is broken inside")
        verify(inner.positionToRectangle(79).y > inner.positionToRectangle(0).y)
        area.text = "ab cd ef gh ij kl mn op qr st uv wx yz"
        verify(inner.lineCount > 1)
        // Both letters of every word stand on one line.
        for (let i = 0; i < area.text.length; i += 3)
            compare(inner.positionToRectangle(i).y, inner.positionToRectangle(i + 1).y, "word at " + i)
    }

    function test_colours() {
        const area = make({ placeholderText: "p" })
        const inner = area.textArea
        sameColour(inner.color, Theme.colorTextSecondary, "text")
        sameColour(inner.placeholderTextColor, Theme.colorTextSecondary, "placeholder")
        sameColour(inner.selectedTextColor, Theme.colorTextPrimary, "selected text")
        const brand = Theme.colorBrand
        sameColour(inner.selectionColor, Qt.rgba(brand.r, brand.g, brand.b, 0.2), "selection")
        const background = findChild(area, "textAreaBackground")
        sameColour(background.color, Theme.colorBackgroundSecondary, "fill")
        compare(background.border.width, 0)
        fuzzyCompare(background.radius, s(12), 0.01)
    }

    function test_lookDoesNotChangeWithFocus() {
        const area = make()
        const background = findChild(area, "textAreaBackground")
        mouseClick(area.textArea)
        verify(area.textArea.activeFocus)
        sameColour(background.color, Theme.colorBackgroundSecondary, "fill")
        compare(background.border.width, 0)
    }

    function test_cursorShowsWithoutFocus() {
        const area = make({ text: "abc" })
        verify(!area.textArea.activeFocus)
        area.textArea.cursorVisible = true
        area.textArea.cursorPosition = 3
        verify(area.textArea.cursorVisible)
        area.textArea.insert(area.textArea.cursorPosition, "d")
        compare(area.text, "abcd")
        compare(area.textArea.cursorPosition, 4)
    }
}
