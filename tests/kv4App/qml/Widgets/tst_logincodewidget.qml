import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "LoginCodeWidget"
    when: windowShown
    visible: true
    width: 500
    height: 800

    Component {
        id: _widgetComponent
        LoginCodeWidget {
            width: 428
            height: 760
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function makeWidget() {
        const widget = createTemporaryObject(_widgetComponent, _test, {})
        verify(widget !== null)
        waitForRendering(widget)
        return widget
    }

    function tap(widget, key) {
        mouseClick(findChild(widget, "numpadKey_" + key))
    }

    function test_numpadEntersTheCode() {
        const widget = makeWidget()
        const input = spyOn(widget, "input")
        for (const key of ["4", "0", "7"])
            tap(widget, key)
        compare(widget.code, "407")
        compare(input.count, 0)
        tap(widget, "delete")
        compare(widget.code, "40")
        tap(widget, "1")
        tap(widget, "2")
        compare(input.count, 1)
        compare(input.signalArguments[0][0], "4012")
        // Full: another digit is refused and nothing is sent again.
        tap(widget, "9")
        compare(widget.code, "4012")
        compare(input.count, 1)
        verify(!findChild(findChild(widget, "numpadKey_comma"), "numpadLabel").visible)
    }

    function test_errorTextMarksTheInput() {
        const widget = makeWidget()
        const input = findChild(widget, "codeInput")
        const line = findChild(widget, "codeError")
        widget.errorText = "  "
        verify(!input.isError)
        verify(!line.visible)
        widget.errorText = "Неверный код"
        verify(input.isError)
        verify(line.visible)
        tap(widget, "delete")
        compare(widget.errorText, "")
        verify(!input.isError)
    }

    // Four shakes of 100 ms, a pause of a second, then the code and the error go.
    function test_errorCodeShakesThenClears() {
        const widget = makeWidget()
        const input = findChild(widget, "codeInput")
        const shake = findChild(widget, "codeShake")
        for (const key of ["1", "2", "3", "4"])
            tap(widget, key)
        widget.errorText = "Неверный код"
        widget.errorCode()
        verify(shake.running)
        const restX = input.x
        tryVerify(function () { return input.transform[0].x > 0 }, 200)
        compare(input.x, restX)
        // Starting it again while it runs changes nothing.
        widget.errorCode()
        tap(widget, "delete")
        compare(widget.errorText, "")
        verify(input.isError)
        // A digit, from the numpad or the keys, is dropped while it shakes:
        // it would send a code again.
        const sent = spyOn(widget, "input")
        tap(widget, "5")
        widget.inputKeyboard(6)
        compare(widget.code, "123")
        compare(sent.count, 0)
        wait(500)
        verify(shake.running)
        compare(input.transform[0].x, 0)
        tryCompare(shake, "running", false, 1500)
        compare(widget.code, "")
        verify(!input.isError)
        compare(widget.errorText, "")
    }

    function test_waiterNumpadAndButtons() {
        const widget = makeWidget()
        const numpad = findChild(widget, "codeNumpad")
        widget.showWaiter()
        widget.disableNumpad()
        verify(findChild(widget, "codeWaiter").visible)
        verify(!numpad.enabled)
        tap(widget, "5")
        compare(widget.code, "")
        // While a code is checked the keys add no digit either.
        widget.inputKeyboard(5)
        compare(widget.code, "")
        widget.enableNumpad()
        widget.hideWaiter()
        widget.inputKeyboard(5)
        compare(widget.code, "5")
        widget.popKeyBoard()
        widget.popKeyBoard()
        compare(widget.code, "")
        verify(!findChild(widget, "codeWaiter").visible)
        verify(numpad.enabled)

        const support = spyOn(widget, "supportClicked")
        const exit = spyOn(widget, "exitClicked")
        mouseClick(findChild(widget, "codeSupport"))
        mouseClick(findChild(widget, "codeExit"))
        compare(support.count, 1)
        compare(exit.count, 1)
    }
}
