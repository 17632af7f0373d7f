import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "LoginDomainWidget"
    when: windowShown
    visible: true
    width: 500
    height: 700

    Component {
        id: _widgetComponent
        LoginDomainWidget {
            width: 428
            height: 656
            language: "Русский"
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

    function field(widget) {
        return findChild(widget, "textInputField")
    }

    function test_clearIconOnlyForText() {
        const widget = makeWidget()
        const input = widget.domainInput
        compare(input.afterIcon, "")
        mouseClick(field(widget))
        keyClick(Qt.Key_Space)
        compare(input.afterIcon, "")
        keyClick(Qt.Key_D)
        compare(input.afterIcon, "qrc:/icons/exit-white.svg")
        input.isError = true
        mouseClick(findChild(widget, "textInputAfterIcon"))
        compare(widget.domain, "")
        verify(!input.isError)
        compare(input.afterIcon, "")
    }

    function test_enterAndButtonSignIn_data() {
        return [{ tag: "return", key: Qt.Key_Return }, { tag: "enter", key: Qt.Key_Enter }]
    }

    function test_enterAndButtonSignIn(data) {
        const widget = makeWidget()
        const signIn = spyOn(widget, "signInClicked")
        mouseClick(field(widget))
        keyClick(Qt.Key_A)
        keyClick(data.key)
        compare(signIn.count, 1)
        mouseClick(findChild(widget, "signInButton"))
        compare(signIn.count, 2)
    }

    function test_busyAndStatus() {
        const widget = makeWidget()
        const status = findChild(widget, "domainStatus")
        verify(!status.visible)
        widget.isLoading = true
        verify(!widget.domainInput.enabled)
        verify(!findChild(widget, "signInButton").enabled)
        verify(findChild(widget, "domainWaiter").visible)
        widget.isLoading = false
        widget.statusText = "Не удалось подключиться к серверу."
        verify(status.visible)
        compare(findChild(widget, "domainStatusText").color, Theme.colorRed)
        // A notice is not drawn as a failure.
        widget.statusIsNotice = true
        compare(findChild(widget, "domainStatusText").color, Theme.colorTextPrimary)
        verify(!findChild(widget, "domainWaiter").visible)
        widget.domainInput.isError = true
        widget.reset()
        verify(!widget.domainInput.isError)
    }

    function test_languageRow() {
        const widget = makeWidget()
        const select = spyOn(widget, "selectLanguageClicked")
        const row = findChild(widget, "languageRow")
        compare(row.y + row.height, widget.height - DpiSettings.scaling(24))
        compare(row.width, widget.width - DpiSettings.scaling(48))
        compare(findChild(widget, "languageText").text, "Русский")
        // The arrow ends inside the row, as far from its right edge as the
        // globe stands from its left one.
        const arrow = findChild(widget, "languageArrow")
        const arrowEnd = arrow.mapToItem(row, arrow.width, 0).x
        compare(arrowEnd, row.width - DpiSettings.scaling(12))
        mouseClick(row)
        compare(select.count, 1)
    }
}
