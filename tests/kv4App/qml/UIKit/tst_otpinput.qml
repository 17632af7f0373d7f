import QtQuick
import QtTest
import kv4App

// The code boxes fed from the physical keys, as the PIN entry feeds them:
// digits add, Backspace removes, Delete empties.
TestCase {
    id: _testCase
    name: "OTPInput"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: _holder
        Item {
            property alias input: _input
            width: 400
            height: 100
            focus: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Backspace)
                    _input.popLetter()
                else if (event.key === Qt.Key_Delete)
                    _input.reset()
                else if (event.text >= "0" && event.text <= "9")
                    _input.addLetter(Number(event.text))
            }
            KVOTPInput {
                id: _input
            }
        }
    }

    Component {
        id: _spyComponent
        SignalSpy { signalName: "filled" }
    }

    function make() {
        const holder = createTemporaryObject(_holder, _testCase)
        holder.forceActiveFocus()
        return holder
    }

    function type(text) {
        for (const ch of text)
            keyClick(ch)
    }

    function boxText(input, index) {
        return findChild(findChild(input, "otpBox" + index), "otpBoxText").text
    }

    function boxTexts(input) {
        const texts = []
        for (let i = 0; i < input.length; ++i)
            texts.push(boxText(input, i))
        return texts
    }

    function test_fourDigitsFillOnce() {
        const holder = make()
        const input = holder.input
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: input })
        type("4071")
        compare(input.password, "4071")
        compare(spy.count, 1)
        verify(input.isFull())
        compare(input.model.length, 4)
        // Only the newest stays in clear, and only for its moment.
        compare(boxTexts(input), ["•", "•", "•", "1"])
        tryCompare(findChild(findChild(input, "otpBox3"), "otpBoxText"), "text", "•", 1000)
        compare(input.model[3].isNew, false)
    }

    // A full code takes no more letters and is reported once: a key typed
    // after it sends nothing again.
    function test_aFullInputRefusesAndReportsNothing() {
        const holder = make()
        const input = holder.input
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: input })
        type("1234")
        type("5")
        type("6")
        compare(input.password, "1234")
        compare(input.model.length, 4)
        compare(spy.count, 1)
        // Emptied by one letter, it is filled and reported again.
        input.popLetter()
        type("7")
        compare(input.password, "1237")
        compare(spy.count, 2)
    }

    function test_newCharacterMasksThePreviousAtOnce() {
        const holder = make()
        const input = holder.input
        type("9")
        compare(boxText(input, 0), "9")
        type("8")
        compare(boxTexts(input), ["•", "8", "", ""])
        compare(input.model.map(entry => entry.isNew), [false, true])
    }

    function test_clearMomentLastsTheInterval() {
        const holder = make()
        const input = holder.input
        input.maskInterval = 300
        type("5")
        wait(150)
        compare(boxText(input, 0), "5")
        tryCompare(findChild(findChild(input, "otpBox0"), "otpBoxText"), "text", "•", 600)
    }

    function test_popAndReset() {
        const holder = make()
        const input = holder.input
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: input })
        keyClick(Qt.Key_Backspace)
        compare(input.password, "")
        compare(input.model.length, 0)
        type("123")
        keyClick(Qt.Key_Backspace)
        compare(input.password, "12")
        compare(boxTexts(input), ["•", "•", "", ""])
        // Reset in the clear moment empties every box at once.
        keyClick(Qt.Key_Delete)
        compare(input.password, "")
        compare(boxTexts(input), ["", "", "", ""])
        compare(spy.count, 0)
        // After a reset the next character starts the code again.
        type("7")
        compare(input.password, "7")
        compare(boxTexts(input), ["7", "", "", ""])
    }

    function test_customLengthAndSymbol() {
        const holder = make()
        const input = holder.input
        input.length = 6
        input.maskSymbol = "*"
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: input })
        type("12345")
        compare(spy.count, 0)
        type("6")
        compare(spy.count, 1)
        compare(boxTexts(input), ["*", "*", "*", "*", "*", "6"])
    }

    // Border widths of the four boxes after typing, with and without the error.
    function test_borders_data() {
        const one = DpiSettings.scaling(1)
        return [
            { tag: "empty", typed: "", isError: false, widths: [one, 0, 0, 0] },
            { tag: "one typed", typed: "1", isError: false, widths: [0, one, 0, 0] },
            { tag: "three typed", typed: "123", isError: false, widths: [0, 0, 0, one] },
            { tag: "full", typed: "1234", isError: false, widths: [0, 0, 0, 0] },
            { tag: "error empty", typed: "", isError: true, widths: [one, one, one, one] },
            { tag: "error one typed", typed: "1", isError: true, widths: [one, one, one, one] },
            { tag: "error full", typed: "1234", isError: true, widths: [one, one, one, one] }
        ]
    }

    function test_borders(data) {
        const holder = make()
        const input = holder.input
        input.isError = data.isError
        type(data.typed)
        const colour = data.isError ? Theme.colorRed : Theme.colorBrand
        for (let i = 0; i < 4; ++i) {
            const box = findChild(input, "otpBox" + i)
            compare(box.border.width, data.widths[i], "box " + i)
            verify(Qt.colorEqual(box.border.color, colour))
        }
    }

    function test_geometry() {
        const input = make().input
        const first = findChild(input, "otpBox0")
        const second = findChild(input, "otpBox1")
        compare(first.width, DpiSettings.scaling(42))
        compare(first.height, DpiSettings.scaling(58))
        compare(second.x - first.x - first.width, DpiSettings.scaling(16))
    }
}
