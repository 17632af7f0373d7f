import QtQuick
import QtQuick.Controls.Basic
import QtTest
import kv4App

// The typing dialog over two fields: it edits a copy of the field's text,
// writes back only on Enter, and keeps its copy for the same field.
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
        compare(findChild(dialog.contentItem, "hideKeyboardBar").height, DpiSettings.scaling(37))
    }
}
