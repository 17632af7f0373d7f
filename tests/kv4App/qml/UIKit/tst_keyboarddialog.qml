import QtQuick
import QtQuick.Controls.Basic
import QtTest
import kv4App

// The typing dialog over two fields: it edits a copy of the field's text with
// its on-screen keys, writes back only on Enter, and keeps its copy for the
// same field.
TestCase {
    id: _testCase
    name: "KVKeyboardDialog"
    width: 480
    height: 640
    visible: true
    when: windowShown

    Rectangle {
        id: _page
        anchors.fill: parent
        color: "#303030"

        TextField {
            id: _domain
            x: 10
            y: 10
            width: 200
            text: "demo"
        }

        TextField {
            id: _pin
            x: 10
            y: 60
            width: 200
            text: "4711"
            inputMethodHints: Qt.ImhDigitsOnly
        }

        TextField {
            id: _secret
            x: 10
            y: 110
            width: 200
            text: "key"
            echoMode: TextInput.Password
        }
    }

    Component {
        id: _dialogComponent
        KVKeyboardDialog {
            backgroundItem: _page
        }
    }

    function cleanup() {
        Theme.theme = "dark"
        _domain.text = "demo"
        _pin.text = "4711"
        _secret.text = "key"
        _domain.inputMethodHints = Qt.ImhNone
        _pin.inputMethodHints = Qt.ImhDigitsOnly
    }

    // The window's part: a focused field becomes the target and the dialog opens.
    function openFor(field) {
        const dialog = createTemporaryObject(_dialogComponent, _testCase)
        return reopen(dialog, field)
    }

    function reopen(dialog, field) {
        mouseClick(field)
        verify(field.activeFocus)
        dialog.textInput = field
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function typeInto(dialog, text) {
        mouseClick(dialog.keyboardArea)
        verify(dialog.keyboardArea.activeFocus)
        for (const ch of text)
            keyClick(ch)
    }

    function test_loadsTheTargetWithTheCursorAtTheEnd() {
        const dialog = openFor(_domain)
        const area = dialog.keyboardArea
        compare(area.text, "demo")
        compare(area.cursorPosition, 4)
        verify(area.cursorVisible)
        const column = findChild(dialog.contentItem, "keyboardColumn")
        compare(column.y + column.height, dialog.contentItem.height)
        compare(column.width, dialog.contentItem.width)
        compare(dialog.padding, DpiSettings.scaling(8))
        compare(dialog.width, _testCase.width)
    }

    function test_enterWritesBackAndDropsFocus() {
        const dialog = openFor(_domain)
        typeInto(dialog, "-site")
        compare(_domain.text, "demo")
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        compare(_domain.text, "demo-site")
        verify(!_domain.focus)
        verify(!dialog.keyboardArea.focus)
    }

    function test_enterWithAnEmptyAreaEmptiesTheField() {
        const dialog = openFor(_domain)
        typeInto(dialog, "")
        for (let i = 0; i < 4; ++i)
            keyClick(Qt.Key_Backspace)
        compare(dialog.keyboardArea.text, "")
        keyClick(Qt.Key_Enter)
        tryCompare(dialog, "visible", false)
        compare(_domain.text, "")
    }

    // Dismissing leaves the field's text; the copy survives for the same field.
    function test_dismissals_data() {
        return [
            { tag: "tap above the column", target: "area" },
            { tag: "tap on the hide image", target: "image" }
        ]
    }

    function dismiss(dialog, how) {
        const target = how === "area" ? findChild(dialog.contentItem, "keyboardDismissArea")
                                      : findChild(dialog.contentItem, "hideKeyboardImage")
        mouseClick(target)
        tryCompare(dialog, "visible", false)
    }

    function test_dismissals(data) {
        // A dismissal takes the focus of the field.
        const dialog = openFor(_domain)
        dismiss(dialog, data.target)
        verify(!_domain.focus)
        compare(_domain.text, "demo")
        // Edited, then dismissed: the field keeps its text, the dialog its copy.
        reopen(dialog, _domain)
        typeInto(dialog, "XY")
        dismiss(dialog, data.target)
        compare(_domain.text, "demo")
        verify(!dialog.keyboardArea.focus)
        reopen(dialog, _domain)
        compare(dialog.keyboardArea.text, "demoXY")
        // Another field loads its own text.
        dismiss(dialog, data.target)
        reopen(dialog, _pin)
        compare(dialog.keyboardArea.text, "4711")
        compare(dialog.keyboardArea.cursorPosition, 4)
    }

    function test_escapeClosesWithoutTouchingFocus() {
        const dialog = openFor(_domain)
        typeInto(dialog, "Z")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(_domain.text, "demo")
        verify(dialog.keyboardArea.focus)
    }

    // Which keys the target's hints ask for.
    function test_hints_data() {
        return [
            { tag: "plain", hints: Qt.ImhNone, numpad: false, caps: true, locked: false },
            { tag: "digits only", hints: Qt.ImhDigitsOnly, numpad: true, caps: true, locked: false },
            { tag: "digits with more", hints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText, numpad: false, caps: true, locked: false },
            { tag: "uppercase only", hints: Qt.ImhUppercaseOnly, numpad: false, caps: false, locked: true },
            { tag: "lowercase only", hints: Qt.ImhLowercaseOnly, numpad: false, caps: false, locked: false },
            { tag: "no target", hints: undefined, numpad: false, caps: true, locked: false }
        ]
    }

    function test_hints(data) {
        const dialog = createTemporaryObject(_dialogComponent, _testCase)
        if (data.hints !== undefined) {
            _domain.inputMethodHints = data.hints
            dialog.textInput = _domain
        }
        compare(dialog.numpadShown, data.numpad)
        compare(dialog.capsEnabled, data.caps)
        compare(dialog.capsLocked, data.locked)
        _domain.inputMethodHints = Qt.ImhNone
    }

    function test_hideImageAndBlur() {
        const dialog = openFor(_domain)
        const image = findChild(dialog.contentItem, "hideKeyboardImage")
        compare(image.source, "qrc:/icons/hide-keyboard-grey.svg")
        compare(image.status, Image.Ready)
        compare(image.x, DpiSettings.scaling(20))
        Theme.theme = "light"
        compare(image.source, "qrc:/icons/hide-keyboard-white.svg")
        compare(image.status, Image.Ready)
        verify(image.isTinted) // the white icon would vanish on the light dialog
        compare(findChild(dialog.contentItem, "hideKeyboardBar").height, DpiSettings.scaling(37))
    }

    // An on-screen key of the open dialog, once its row is laid out.
    function key(dialog, name) {
        const found = findChild(dialog.contentItem, name)
        verify(found, name)
        waitForItemPolished(found.parent)
        waitForRendering(found)
        return found
    }

    function pressKeys(dialog, field, names) {
        const before = field.text
        for (const name of names) {
            mouseClick(key(dialog, name))
            compare(field.text, before, "the field waits for Enter")
        }
    }

    // Typed with the on-screen keys: the field takes the text on "Ввод" only;
    // a dismissal leaves it and the dialog keeps the edit for the next opening.
    function test_onScreenTyping_data() {
        return [
            { tag: "letters, Ввод", field: "domain", keys: ["key_Ф", "key_Ы", "key_space", "key_stop"],
              edited: "demoфы .", finish: "key_enter", written: true },
            { tag: "letters with shift and delete, Ввод", field: "domain",
              keys: ["key_backspace", "key_caps", "key_Ж", "key_Ж", "key_comma"],
              edited: "demЖж,", finish: "key_enter", written: true },
            { tag: "numpad, Ввод", field: "pin", keys: ["numpadKey_5", "numpadKey_delete", "numpadKey_0", "numpadKey_-"],
              edited: "47110-", finish: "numpadKey_enter", written: true },
            { tag: "letters, hide image", field: "domain", keys: ["key_Ф"],
              edited: "demoф", finish: "hideKeyboardImage", written: false },
            { tag: "numpad, tap above", field: "pin", keys: ["numpadKey_9"],
              edited: "47119", finish: "keyboardDismissArea", written: false }
        ]
    }

    function test_onScreenTyping(data) {
        const field = data.field === "pin" ? _pin : _domain
        const original = field.text
        const dialog = openFor(field)
        pressKeys(dialog, field, data.keys)
        compare(dialog.keyboardArea.text, data.edited)
        compare(dialog.keyboardArea.cursorPosition, data.edited.length)
        mouseClick(findChild(dialog.contentItem, data.finish))
        tryCompare(dialog, "visible", false)
        compare(field.text, data.written ? data.edited : original)
        verify(!field.focus)
        verify(!dialog.keyboardArea.focus)
        reopen(dialog, field)
        compare(dialog.keyboardArea.text, data.edited)
    }

    // The keys a field's hints call for, driven by presses on them.
    function test_keysForHints_data() {
        return [
            { tag: "plain", hints: Qt.ImhNone, numpad: false, caps: true, typed: "Фф" },
            { tag: "digits only", hints: Qt.ImhDigitsOnly, numpad: true },
            { tag: "digits with more", hints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText, numpad: false, caps: true, typed: "Фф" },
            { tag: "uppercase only", hints: Qt.ImhUppercaseOnly, numpad: false, caps: false, typed: "ФФ" },
            { tag: "lowercase only", hints: Qt.ImhLowercaseOnly, numpad: false, caps: false, typed: "фф" }
        ]
    }

    function test_keysForHints(data) {
        _domain.inputMethodHints = data.hints
        _domain.text = ""
        const dialog = openFor(_domain)
        const keyboard = findChild(dialog.contentItem, "keyboardKeys")
        const numpad = findChild(dialog.contentItem, "keyboardNumpad")
        compare(numpad.visible, data.numpad)
        compare(keyboard.visible, !data.numpad)
        if (data.numpad) {
            pressKeys(dialog, _domain, ["numpadKey_7"])
            compare(dialog.keyboardArea.text, "7")
        } else {
            const caps = key(dialog, "key_caps")
            compare(caps.enabled, data.caps)
            // A press on the caps key turns shift on only where caps are enabled.
            pressKeys(dialog, _domain, ["key_caps", "key_Ф", "key_Ф"])
            compare(dialog.keyboardArea.text, data.typed)
        }
    }

    // The user's own caps state never unlocks the capitals of an upper-case
    // field, and comes back once such a field is left.
    function test_upperCaseFieldAfterTheUserUnlockedCaps() {
        const dialog = openFor(_domain)
        mouseDoubleClickSequence(key(dialog, "key_caps"))
        mouseClick(key(dialog, "key_caps"))
        pressKeys(dialog, _domain, ["key_Ф"])
        compare(dialog.keyboardArea.text, "demoф")
        dismiss(dialog, "image")

        _pin.inputMethodHints = Qt.ImhUppercaseOnly
        reopen(dialog, _pin)
        pressKeys(dialog, _pin, ["key_Ы", "key_Ы"])
        compare(dialog.keyboardArea.text, "4711ЫЫ")
        mouseClick(key(dialog, "key_enter"))
        tryCompare(dialog, "visible", false)
        compare(_pin.text, "4711ЫЫ")

        _pin.inputMethodHints = Qt.ImhDigitsOnly
        reopen(dialog, _domain)
        pressKeys(dialog, _domain, ["key_Ы"])
        compare(dialog.keyboardArea.text, "demoы")
    }

    // The language list opens over the dialog: a choice there switches the
    // letters and leaves the dialog open with its edit.
    function test_languageChoiceInsideTheDialog() {
        const dialog = openFor(_domain)
        mouseClick(key(dialog, "key_language"))
        const popup = findChild(dialog.contentItem, "languagePopup")
        tryCompare(popup, "opened", true)
        const row = findChild(popup.contentItem, "languageRow1")
        waitForRendering(row)
        mouseClick(row)
        tryCompare(popup, "visible", false)
        verify(dialog.opened)
        pressKeys(dialog, _domain, ["key_q"])
        compare(dialog.keyboardArea.text, "demoq")
        mouseClick(key(dialog, "key_enter"))
        tryCompare(dialog, "visible", false)
        compare(_domain.text, "demoq")
    }

    // A hidden field's text stays hidden while it is edited on screen and
    // still reaches the field whole on "Ввод".
    function test_hiddenFieldStaysHidden_data() {
        return [
            { tag: "password", field: "secret", masked: true },
            { tag: "plain", field: "domain", masked: false }
        ]
    }

    function test_hiddenFieldStaysHidden(data) {
        const field = data.field === "secret" ? _secret : _domain
        const original = field.text
        const dialog = openFor(field)
        pressKeys(dialog, field, ["key_Ф"])
        const mask = findChild(dialog.contentItem, "keyboardMask")
        compare(mask.visible, data.masked)
        compare(dialog.keyboardArea.color.a, data.masked ? 0 : 1)
        if (data.masked)
            compare(mask.text, "\u2022".repeat(original.length + 1))
        mouseClick(key(dialog, "key_enter"))
        tryCompare(dialog, "visible", false)
        compare(field.text, original + "ф")
    }
}
