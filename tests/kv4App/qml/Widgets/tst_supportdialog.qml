import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SupportDialog"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: _dialogComponent
        SupportDialog {
            y: 20
            domain: "demo"
            supportPhone: "8 800 000-00-00"
            networkInfo: [{ name: "eth0", ip: "10.0.0.5", mask: "255.255.255.0" }]
            visibleExitButton: true
            // The host's answer to the removal request.
            onOpenRemoveDialogClicked: openAnswerDialog()
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function openDialog(props) {
        const dialog = createTemporaryObject(_dialogComponent, _test, props)
        verify(dialog !== null)
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function openAnswer(dialog) {
        mouseClick(findChild(dialog.contentItem, "supportRemoveAll"))
        const answer = findChild(dialog.contentItem, "supportAnswerDialog")
        tryCompare(answer, "opened", true)
        return answer
    }

    function test_slidesInAtTheRightEdge() {
        const dialog = openDialog({})
        compare(dialog.width, DpiSettings.scaling(428))
        compare(dialog.height, DpiSettings.scaling(760))
        compare(dialog.x, dialog.parent.width - dialog.width - DpiSettings.scaling(8))
        const widget = findChild(dialog.contentItem, "supportWidget") || dialog.contentItem
        compare(widget.height, dialog.height)
        compare(findChild(dialog.contentItem, "supportPhone").height, DpiSettings.scaling(104))
        compare(findChild(dialog.contentItem, "supportView").domain, "demo")
        compare(findChild(dialog.contentItem, "supportNetworks").value, "eth0: 10.0.0.5, 255.255.255.0\n")
        compare(findChild(dialog.contentItem, "phoneNumber").text, "8 800 000-00-00")
        verify(!findChild(dialog.contentItem, "phoneLogout").visible)
        verify(!findChild(dialog.contentItem, "supportRemoveAll").visible)
        verify(findChild(dialog.contentItem, "supportExit").visible)
    }

    function test_backButtonAndOutsidePressClose() {
        const dialog = openDialog({})
        mouseClick(findChild(dialog.contentItem, "supportBack"))
        tryCompare(dialog, "visible", false)
        compare(dialog.x, dialog.parent.width)

        dialog.open()
        tryCompare(dialog, "opened", true)
        mouseClick(_test, 100, 400)
        tryCompare(dialog, "visible", false)
    }

    // The accept button unlocks five seconds after the confirmation opens,
    // counting down on its label.
    function test_countdownUnlocksTheRemoval() {
        const dialog = openDialog({ visibleRemoveButton: true })
        const removed = spyOn(dialog, "allStopAndRemove")
        const widget = dialog.contentItem
        const answer = openAnswer(dialog)
        const accept = findChild(answer.contentItem, "acceptButton")
        compare(answer.acceptText, "Продолжить (5)")
        verify(!accept.enabled)
        mouseClick(accept)
        compare(removed.count, 0)

        const seen = [answer.acceptText]
        for (const count of [4, 3, 2, 1]) {
            tryCompare(widget, "timerCount", count, 1500)
            seen.push(answer.acceptText)
            verify(!accept.enabled)
        }
        tryCompare(widget, "timerCount", 0, 1500)
        compare(seen, ["Продолжить (5)", "Продолжить (4)", "Продолжить (3)", "Продолжить (2)", "Продолжить (1)"])
        compare(answer.acceptText, "Продолжить")
        verify(accept.enabled)
        // A press outside the confirmation leaves it open.
        mouseClick(_test, 5, 5)
        verify(answer.opened)

        mouseClick(accept)
        compare(removed.count, 1)
        tryCompare(answer, "visible", false)
        compare(widget.timerCount, 5)
        verify(!findChild(widget, "supportCountdown").running)
    }

    function test_cancelStartsTheCountAgain() {
        const dialog = openDialog({ visibleRemoveButton: true })
        const widget = dialog.contentItem
        let answer = openAnswer(dialog)
        tryCompare(widget, "timerCount", 2, 4500)
        mouseClick(findChild(answer.contentItem, "rejectButton"))
        tryCompare(answer, "visible", false)
        compare(widget.timerCount, 5)
        verify(!findChild(widget, "supportCountdown").running)

        answer = openAnswer(dialog)
        compare(answer.acceptText, "Продолжить (5)")
        verify(!findChild(answer.contentItem, "acceptButton").enabled)
        verify(findChild(widget, "supportCountdown").running)
    }
}
