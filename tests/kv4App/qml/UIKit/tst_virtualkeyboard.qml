import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVVirtualKeyboard"
    width: 720
    height: 600
    when: windowShown
    visible: true

    // The keyboard edits a real text item and follows its cursor, as the
    // keyboard dialog wires it; it stands at the bottom so that the language
    // list has room above it.
    Component {
        id: hostComponent
        Item {
            property alias field: _field
            property alias other: _other
            property alias keyboard: _keyboard
            width: 720
            height: 600

            TextInput { id: _field; width: 300; height: 20 }
            TextInput { id: _other; y: 30; width: 300; height: 20 }

            KVVirtualKeyboard {
                id: _keyboard
                y: parent.height - height
                textInput: _field
                cursorPosition: textInput.cursorPosition
            }
        }
    }

    SignalSpy { id: enterSpy; signalName: "enterClicked" }

    function make(text, cursor) {
        const host = createTemporaryObject(hostComponent, testCase)
        verify(host)
        host.field.text = text || ""
        host.field.cursorPosition = cursor === undefined ? host.field.text.length : cursor
        enterSpy.clear()
        enterSpy.target = host.keyboard
        waitForRendering(host)
        return host
    }

    // A key once its row is laid out: a switch of layout makes new keys that
    // the row places at its next polish.
    function key(host, name) {
        const found = findChild(host.keyboard, "key_" + name)
        verify(found, "key " + name)
        waitForItemPolished(found.parent)
        return found
    }

    function press(host, name) {
        mouseClick(key(host, name))
    }

    function rowKeys(host, row) {
        const layout = findChild(host.keyboard, "keyboardRow" + row)
        waitForItemPolished(layout)
        const keys = []
        for (let i = 0; i < layout.children.length; ++i) {
            const child = layout.children[i]
            if (child.visible && child.text !== undefined && child.radius !== undefined)
                keys.push(child)
        }
        keys.sort((a, b) => a.x - b.x)
        return keys
    }

    function labels(keys) {
        return keys.map(k => k.text).join(" ")
    }

    function chooseLanguage(host, code) {
        press(host, "language")
        const popup = findChild(host.keyboard, "languagePopup")
        tryCompare(popup, "opened", true)
        const index = popup.model.findIndex(language => language.code === code)
        const row = findChild(popup.contentItem, "languageRow" + index)
        verify(row, "row " + code)
        waitForRendering(row)
        mouseClick(row)
        tryCompare(popup, "visible", false)
    }

    property real savedDpi: 0

    function init() { savedDpi = DpiSettings.dpi }

    function cleanup() {
        DpiSettings.dpi = savedDpi
        Theme.theme = "dark"
    }

    function test_caseOfTypedLetters_data() {
        return [
            { tag: "lower", caps: "none", keys: ["Ф", "Ы"], expected: "фы", upper: false, locked: false },
            { tag: "shift for one letter", caps: "shift", keys: ["Ф", "Ы"], expected: "Фы", upper: false, locked: false },
            { tag: "caps lock stays", caps: "lock", keys: ["Ф", "Ы"], expected: "ФЫ", upper: false, locked: true }
        ]
    }

    function test_caseOfTypedLetters(data) {
        const host = make("")
        if (data.caps === "shift")
            press(host, "caps")
        else if (data.caps === "lock")
            mouseDoubleClickSequence(key(host, "caps"))
        for (const name of data.keys)
            press(host, name)
        compare(host.field.text, data.expected)
        compare(host.keyboard.isUpper, data.upper)
        compare(host.keyboard.isForeveUpper, data.locked)
    }

    function test_capsKeyStatesAndIcons() {
        const host = make("")
        const caps = key(host, "caps")
        compare(caps.icon, "qrc:/icons/caps-white.svg")
        mouseClick(caps)
        compare(host.keyboard.isUpper, true)
        compare(caps.icon, "qrc:/icons/caps-filled-white.svg")
        compare(key(host, "Ф").text, "Ф")
        mouseClick(caps)
        compare(host.keyboard.isUpper, false)
        compare(key(host, "Ф").text, "ф")
        mouseDoubleClickSequence(caps)
        compare(host.keyboard.isForeveUpper, true)
        compare(caps.icon, "qrc:/icons/caps-filled-line-white.svg")
        Theme.theme = "light"
        compare(caps.icon, "qrc:/icons/caps-filled-line-black.svg")
        Theme.theme = "dark"
        mouseClick(caps)
        compare(host.keyboard.isForeveUpper, false)
        compare(host.keyboard.isUpper, false)
        compare(caps.icon, "qrc:/icons/caps-white.svg")
    }

    function test_anyTypedCharacterEndsShift_data() {
        return [
            { tag: "comma", dig: false, key: "comma", expected: "," },
            { tag: "full stop", dig: false, key: "stop", expected: "." },
            { tag: "space", dig: false, key: "space", expected: " " },
            { tag: "backslash", dig: false, key: "\\", expected: "\\" },
            { tag: "digit", dig: true, key: "1", expected: "1" },
            { tag: "symbol", dig: true, key: "@", expected: "@" }
        ]
    }

    function test_anyTypedCharacterEndsShift(data) {
        const host = make("")
        press(host, "caps")
        if (data.dig)
            press(host, "mode")
        compare(host.keyboard.isUpper, true)
        press(host, data.key)
        compare(host.field.text, data.expected)
        compare(host.keyboard.isUpper, false)
    }

    function test_backspace_data() {
        return [
            { tag: "at the end", text: "abcd", cursor: 4, expected: "abc", after: 3 },
            { tag: "in the middle", text: "abcd", cursor: 2, expected: "acd", after: 1 },
            { tag: "at the start", text: "abcd", cursor: 0, expected: "abcd", after: 0 },
            { tag: "empty", text: "", cursor: 0, expected: "", after: 0 }
        ]
    }

    function test_backspace(data) {
        const host = make(data.text, data.cursor)
        press(host, "backspace")
        compare(host.field.text, data.expected)
        compare(host.field.cursorPosition, data.after)
    }

    function test_holdingBackspaceRepeatsAndStopsAtTheStart() {
        const host = make("абвгде")
        const backspace = key(host, "backspace")
        mousePress(backspace)
        compare(host.field.text, "абвгд")
        wait(300)
        compare(host.field.text, "абвгд")
        tryCompare(host.field, "text", "", 3000)
        wait(150)
        compare(host.field.cursorPosition, 0)
        mouseRelease(backspace)
        host.field.text = "ab"
        host.field.cursorPosition = 2
        wait(150)
        compare(host.field.text, "ab")
    }

    function test_layouts_data() {
        return [
            { tag: "ru-RU", language: "ru-RU", dig: false,
              rows: ["й ц у к е н г ш щ з х ъ", "ф ы в а п р о л д ж э \\", " я ч с м и т ь б ю ", "?123  ,  . Ввод"] },
            { tag: "en-US", language: "en-US", dig: false,
              rows: ["q w e r t y u i o p", "a s d f g h j k l \\", " z x c v b n m ", "?123  ,  . Ввод"] },
            { tag: "dig", language: "ru-RU", dig: true,
              rows: ["1 2 3 4 5 6 7 8 9 0", "@ # | _ & - + ( ) / ~", "* \" ' : ; ! ? = % ", "AБВ  ,  . Ввод"] }
        ]
    }

    function test_layouts(data) {
        const host = make("")
        if (data.language !== "ru-RU")
            chooseLanguage(host, data.language)
        if (data.dig)
            press(host, "mode")
        for (let row = 1; row <= 4; ++row)
            compare(labels(rowKeys(host, row)), data.rows[row - 1], "row " + row)
        compare(key(host, "caps").visible, !data.dig)
        compare(host.keyboard.currentKeyboard, data.dig ? "dig" : data.language)
    }

    function test_rowsShareTheWidth() {
        const host = make("")
        const board = host.keyboard
        const wrem = board.wrem
        compare(wrem, Math.trunc(host.width / 12))
        const letters = rowKeys(host, 1)
        for (const k of letters)
            fuzzyCompare(k.width, letters[0].width, 1)
        const last = letters[letters.length - 1]
        fuzzyCompare(last.x + last.width, board.width, 1)
        fuzzyCompare(key(host, "caps").width, wrem * 1.3, 1)
        fuzzyCompare(key(host, "backspace").width, wrem * 1.3, 1)
        fuzzyCompare(key(host, "enter").width, wrem * 2, 1)
        fuzzyCompare(key(host, "mode").width, wrem, 1)
        compare(key(host, "mode").type, "second")
        compare(key(host, "enter").type, "second")
        compare(key(host, "Ф").height, board.hrem)
        fuzzyCompare(board.height, 4 * board.hrem + 3 * DpiSettings.scaling(5), 1)
    }

    function test_languageChosenUnderDigitsShowsOnReturn() {
        const host = make("")
        press(host, "mode")
        chooseLanguage(host, "en-US")
        compare(labels(rowKeys(host, 1)), "1 2 3 4 5 6 7 8 9 0")
        press(host, "mode")
        compare(labels(rowKeys(host, 1)), "q w e r t y u i o p")
        press(host, "q")
        compare(host.field.text, "q")
    }

    function test_languageListOpensAboveTheKey() {
        const host = make("")
        press(host, "language")
        const popup = findChild(host.keyboard, "languagePopup")
        tryCompare(popup, "opened", true)
        const globe = key(host, "language")
        const corner = popup.contentItem.mapToItem(globe, 0, 0)
        fuzzyCompare(corner.x, 0, 1)
        fuzzyCompare(corner.y + popup.height, -DpiSettings.scaling(8), 1)
        // A press elsewhere closes the list and chooses nothing.
        mouseClick(host, 20, 100)
        tryCompare(popup, "visible", false)
        compare(host.keyboard.currentCode, "ru-RU")
    }

    function test_enterOnlyReports() {
        const host = make("ab", 1)
        press(host, "enter")
        compare(enterSpy.count, 1)
        compare(host.field.text, "ab")
        compare(host.field.cursorPosition, 1)
    }

    function test_capsKeyIgnoredWhenDisabled() {
        const host = make("")
        host.keyboard.enableCaps = false
        const caps = key(host, "caps")
        mouseClick(caps)
        mouseDoubleClickSequence(caps)
        compare(host.keyboard.isUpper, false)
        compare(host.keyboard.isForeveUpper, false)
        press(host, "Ф")
        compare(host.field.text, "ф")
    }

    function test_keysActAtThePress() {
        const host = make("")
        const letter = key(host, "Ж")
        mousePress(letter)
        compare(host.field.text, "ж")
        mouseMove(letter, letter.width / 2, -letter.height * 2, -1, Qt.LeftButton)
        mouseRelease(letter, letter.width / 2, -letter.height * 2)
        compare(host.field.text, "ж")
        mouseClick(letter)
        compare(host.field.text, "жж")
    }

    function test_stateStaysForAnotherTarget() {
        const host = make("")
        chooseLanguage(host, "en-US")
        mouseDoubleClickSequence(key(host, "caps"))
        host.keyboard.textInput = host.other
        press(host, "q")
        compare(host.other.text, "Q")
        compare(host.field.text, "")
        compare(host.keyboard.currentCode, "en-US")
        compare(host.keyboard.isForeveUpper, true)
    }

    function test_iconsFollowTheTheme_data() {
        return [
            { tag: "dark", theme: "dark", shade: "white" },
            { tag: "light", theme: "light", shade: "black" }
        ]
    }

    function test_iconsFollowTheTheme(data) {
        const host = make("")
        Theme.theme = data.theme
        compare(key(host, "backspace").icon, "qrc:/icons/delete-" + data.shade + ".svg")
        compare(key(host, "space").icon, "qrc:/icons/space-" + data.shade + ".svg")
        compare(key(host, "caps").icon, "qrc:/icons/caps-" + data.shade + ".svg")
        compare(key(host, "language").icon, "qrc:/icons/globe-gray.svg")
    }

    function test_keyHeightDropsTheFraction() {
        DpiSettings.dpi = 240
        const host = make("")
        compare(host.keyboard.hrem, 82)
        compare(key(host, "Ф").height, 82)
        compare(key(host, "enter").height, 82)
    }
}
