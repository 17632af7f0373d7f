import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "HelpAndShiftClosed"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Rectangle {
        id: screen
        anchors.fill: parent
        color: "#123456"
    }

    Component {
        id: helpComponent
        HelpPopup { x: 40; y: 400 }
    }

    Component {
        id: shiftComponent
        GeneralShiftClosedDialog { backgroundItem: screen }
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_helpClosesOnlyByItsButton() {
        const help = createTemporaryObject(helpComponent, screen)
        help.open()
        tryCompare(help, "opened", true)
        compare(findChild(help.contentItem, "helpText").text,
                "Для вызова горячих клавиш нажмите\nи удерживайте Back Space")
        keyClick(Qt.Key_Escape)
        mouseClick(screen, 700, 50)
        verify(help.visible)
        const close = findChild(help.contentItem, "helpCloseButton")
        compare(close.size, "xxs")
        compare(close.x, help.contentItem.width - close.width - 8)
        mouseClick(close)
        tryCompare(help, "visible", false)
    }

    Component {
        id: lockSpyComponent
        SignalSpy { signalName: "lockRequested" }
    }

    // The notice stays until its owner destroys it; a press outside it does
    // nothing. Its one way on is the lock: its button, Enter and Escape ask
    // for it (the window then locks and removes the notice).
    function test_shiftClosedStaysUntilDestroyed() {
        const dialog = createTemporaryObject(shiftComponent, screen)
        const locks = createTemporaryObject(lockSpyComponent, testCase, { target: KeyOwner })
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog.contentItem, "shiftClosedTitle").text, "Общая смена не открыта")
        compare(findChild(dialog.contentItem, "shiftClosedAdvice").text,
                "Сообщите администратору или откройте общую смену на главном терминале")
        compare(findChild(dialog.contentItem, "shiftClosedTitle").font.family, "Onest")
        mouseClick(screen, 5, 5)
        compare(locks.count, 0)
        keyClick(Qt.Key_Escape)
        compare(locks.count, 1)
        keyClick(Qt.Key_Return)
        compare(locks.count, 2)
        keyClick(Qt.Key_5)
        compare(locks.count, 2)
        const button = findChild(dialog.contentItem, "acceptButton")
        compare(button.text, "Заблокировать")
        mouseClick(button)
        compare(locks.count, 3)
        verify(dialog.visible)
        compare(dialog.x, (dialog.parent.width - dialog.width) / 2)
        compare(dialog.y, (dialog.parent.height - dialog.height) / 2)
        dialog.destroy()
    }

    function test_lightTheme() {
        const help = createTemporaryObject(helpComponent, screen)
        const dialog = createTemporaryObject(shiftComponent, screen)
        Theme.theme = "light"
        verify(Qt.colorEqual(help.background.color, "#F2F2F2"))
        verify(Qt.colorEqual(findChild(dialog.contentItem, "shiftClosedCard").color, "#FFFFFF"))
    }

    // The Utils helpers build the notice from this file and remove it again.
    function test_utilsShowsAndRemoves() {
        Utils.showGeneralShiftClosedDialog(screen)
        const dialog = Utils.generalShiftDialogPtr
        verify(dialog)
        tryCompare(dialog, "opened", true)
        Utils.closeGeneralShiftClosedDialog()
        verify(!Utils.generalShiftDialogPtr)
        verify(Utils.isCanOpenShiftDialog)
    }
}
