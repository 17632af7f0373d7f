import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVTextInput"
    width: 500
    height: 400
    when: windowShown
    visible: true

    Component {
        id: inputComponent
        KVTextInput {}
    }

    // The built-in left icon replaced by the user's own item.
    Component {
        id: customBefore
        KVTextInput {
            beforeComponent: Component {
                Rectangle { objectName: "ownBefore"; width: 10; height: 10; color: "red" }
            }
        }
    }

    // A key handler attached to the component, as the login widget has one.
    Component {
        id: withReturnHandler
        KVTextInput {
            property var events: []
            onEditingFinished: events.push("editingFinished")
            Keys.onReturnPressed: events.push("return")
        }
    }

    SignalSpy { id: afterSpy; signalName: "afterIconClicked" }
    SignalSpy { id: beforeSpy; signalName: "beforeIconClicked" }

    function s(n) { return DpiSettings.scaling(n) }

    function make(props, component) {
        const input = createTemporaryObject(component || inputComponent, testCase, props || {})
        verify(input)
        afterSpy.clear()
        afterSpy.target = input
        beforeSpy.clear()
        beforeSpy.target = input
        waitForRendering(input)
        return input
    }

    function part(input, name) {
        const found = findChild(input, name)
        verify(found, name)
        return found
    }

    function sameColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " expected " + expected)
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_heights_data() {
        return [
            { tag: "no caption", header: "", footer: "", error: false, height: 56, fieldY: 0 },
            { tag: "caption of spaces", header: "   ", footer: "", error: false, height: 56, fieldY: 0 },
            { tag: "caption", header: "Домен", footer: "", error: false, height: 84, fieldY: 28 },
            { tag: "error with message", header: "", footer: "Обязательное поле", error: true, height: 76, fieldY: 0 },
            { tag: "caption and error", header: "Домен", footer: "Обязательное поле", error: true, height: 104, fieldY: 28 },
            { tag: "error without message", header: "", footer: "", error: true, height: 56, fieldY: 0 },
            { tag: "message without error", header: "", footer: "Обязательное поле", error: false, height: 56, fieldY: 0 }
        ]
    }

    function test_heights(data) {
        const input = make({ headerText: data.header, footerText: data.footer, isError: data.error })
        fuzzyCompare(input.height, s(data.height), 1)
        fuzzyCompare(input.textField.y, s(data.fieldY), 1)
    }

    function test_typingEndsTheErrorState() {
        const input = make({ isError: true, footerText: "Обязательное поле" })
        const background = part(input, "textInputBackground")
        sameColour(background.border.color, Theme.colorRed, "error border")
        compare(background.border.width, 1)
        mouseClick(input.textField)
        verify(input.textField.activeFocus)
        keyClick(Qt.Key_A)
        compare(input.text, "a")
        compare(input.isError, false)
        sameColour(background.border.color, Theme.colorBrand, "focus border")
        compare(background.border.width, 1)
        compare(part(input, "textInputFooter").height, 0)
        tryVerify(() => Math.abs(input.height - s(56)) < 1, 1000, "the footer takes no room")
    }

    function test_resetAndClose_data() {
        return [
            { tag: "reset in error", text: "abc", error: true, action: "reset", focused: false, errorAfter: false, border: 0 },
            { tag: "reset of empty keeps error", text: "", error: true, action: "reset", focused: false, errorAfter: true, border: 1 },
            { tag: "close of focused", text: "abc", error: false, action: "close", focused: true, errorAfter: false, border: 0 },
            { tag: "close of empty in error", text: "", error: true, action: "close", focused: true, errorAfter: true, border: 1 }
        ]
    }

    function test_resetAndClose(data) {
        const input = make({ text: data.text })
        input.isError = data.error
        if (data.focused) {
            mouseClick(input.textField)
            verify(input.textField.activeFocus)
        }
        input[data.action]()
        compare(input.text, "")
        compare(input.isError, data.errorAfter)
        verify(!input.textField.activeFocus)
        compare(part(input, "textInputBackground").border.width, data.border)
    }

    function test_writingTheSameTextKeepsTheError() {
        const input = make({ text: "abc" })
        input.isError = true
        input.text = "abc"
        compare(input.isError, true)
        input.text = "abcd"
        compare(input.isError, false)
    }

    function test_slots_data() {
        return [
            { tag: "nothing", props: {}, left: 12, right: 12, afterText: false, afterIcon: false },
            { tag: "left icon", props: { beforeIcon: "qrc:/icons/close-gray.svg" }, left: 48, right: 12, afterText: false, afterIcon: false },
            { tag: "right icon", props: { afterIcon: "qrc:/icons/close-gray.svg" }, left: 12, right: 48, afterText: false, afterIcon: true },
            { tag: "text wins over icon", props: { afterIcon: "qrc:/icons/close-gray.svg", afterText: "₽" }, left: 12, right: 48, afterText: true, afterIcon: false }
        ]
    }

    function test_slots(data) {
        const input = make(data.props)
        fuzzyCompare(input.textField.leftPadding, s(data.left), 0.01)
        fuzzyCompare(input.textField.rightPadding, s(data.right), 0.01)
        compare(findChild(input, "textInputAfterText") !== null, data.afterText)
        const icon = findChild(input, "textInputAfterIcon")
        compare(icon !== null && icon.status === Image.Ready, data.afterIcon)
        const slot = part(input, "textInputAfter")
        fuzzyCompare(slot.x, input.width - s(20) - s(12), 0.01)
        fuzzyCompare(slot.y, (input.textField.height - slot.height) / 2, 0.01)
    }

    function test_rightIconClickIsTakenByTheIcon() {
        const input = make({ afterIcon: "qrc:/icons/close-gray.svg", text: "abc" })
        const slot = part(input, "textInputAfter")
        mouseClick(slot, s(10), s(10))
        compare(afterSpy.count, 1)
        verify(!input.textField.activeFocus)
        input.afterIcon = ""
        fuzzyCompare(input.textField.rightPadding, s(12), 0.01)
        mouseClick(slot, s(10), s(10))
        compare(afterSpy.count, 1)
    }

    function test_leftIconClick() {
        const input = make({ beforeIcon: "qrc:/icons/close-gray.svg" })
        const slot = part(input, "textInputBefore")
        fuzzyCompare(slot.x, s(12), 0.01)
        mouseClick(slot, slot.width / 2, slot.height / 2)
        compare(beforeSpy.count, 1)
        verify(!input.textField.activeFocus)
    }

    function test_disabledIconsTakeNoClicks() {
        const input = make({ beforeIcon: "qrc:/icons/close-gray.svg", afterIcon: "qrc:/icons/close-gray.svg", enabled: false })
        mouseClick(part(input, "textInputBefore"), s(10), s(10))
        mouseClick(part(input, "textInputAfter"), s(10), s(10))
        compare(beforeSpy.count, 0)
        compare(afterSpy.count, 0)
    }

    function test_ownLeftComponentDoesNotMoveTheText() {
        const input = make({}, customBefore)
        const own = part(input, "ownBefore")
        fuzzyCompare(own.mapToItem(input.textField, 0, 0).x, s(12), 0.01)
        fuzzyCompare(input.textField.leftPadding, s(12), 0.01)
    }

    function test_iconTintFollowsTheTheme_data() {
        return [
            { tag: "dark", theme: "dark", tinted: false },
            { tag: "light", theme: "light", tinted: true }
        ]
    }

    function test_iconTintFollowsTheTheme(data) {
        Theme.theme = data.theme
        const input = make({ beforeIcon: "qrc:/icons/close-gray.svg", afterIcon: "qrc:/icons/close-gray.svg" })
        for (const name of ["textInputBeforeTint", "textInputAfterTint"]) {
            const tint = part(input, name)
            compare(tint.visible, data.tinted, name)
            sameColour(tint.color, Theme.colorIconSecondary, name)
        }
    }

    function test_returnFinishesEditingThenReachesTheComponent() {
        const input = make({}, withReturnHandler)
        mouseClick(input.textField)
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_Return)
        compare(input.events, ["editingFinished", "return"])
    }

    function test_colours() {
        const input = make({ text: "abc" })
        const field = input.textField
        sameColour(field.color, Theme.colorTextPrimary, "text")
        sameColour(field.placeholderTextColor, Theme.colorTextPrimary, "placeholder")
        sameColour(field.selectedTextColor, Theme.colorTextPrimary, "selected text")
        const brand = Theme.colorBrand
        sameColour(field.selectionColor, Qt.rgba(brand.r, brand.g, brand.b, 0.2), "selection")
        sameColour(part(input, "textInputBackground").color, Theme.colorBackgroundBasic, "fill")
    }

    function test_cursorFollowsFocusAndError() {
        const input = make()
        mouseClick(input.textField)
        const cursor = part(input.textField, "textInputCursor")
        verify(input.textField.cursorVisible)
        sameColour(cursor.color, Theme.colorBrand, "focused")
        input.isError = true
        sameColour(cursor.color, Theme.colorRed, "error")
        input.textField.focus = false
        tryCompare(cursor, "visible", false)
    }
}
