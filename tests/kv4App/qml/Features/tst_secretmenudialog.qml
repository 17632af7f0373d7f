import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SecretMenuDialog"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: _menuComponent
        SecretMenuDialog {
            backgroundItem: _test
            useHttps: true
            ignoreSslErros: false
            lvlPushLog: 2
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    // Today's code as the native check knows it, found by asking it; and
    // one code it refuses.
    readonly property var codes: {
        let right = ""
        let wrong = ""
        for (let n = 0; n < 10000 && (right === "" || wrong === ""); ++n) {
            const code = String(n).padStart(4, "0")
            if (AppCore.authPage.isServiceMenuCode(code))
                right = right || code
            else
                wrong = wrong || code
        }
        return { "right": right, "wrong": wrong }
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function openMenu(props) {
        const menu = createTemporaryObject(_menuComponent, _test, props || {})
        verify(menu !== null)
        menu.open()
        tryCompare(menu, "opened", true)
        waitForRendering(menu.contentItem)
        return menu
    }

    function part(menu, name) {
        const found = findChild(menu.contentItem, "secretMenu." + name)
        verify(found !== null, name)
        return found
    }

    function typeCode(menu, code) {
        const numpad = part(menu, "numpad")
        for (const digit of code)
            mouseClick(findChild(numpad, "numpadKey_" + digit))
    }

    function unlock(menu) {
        verify(codes.right !== "")
        typeCode(menu, codes.right)
        verify(menu.isCodeAccepted)
        waitForRendering(menu.contentItem)
    }

    function test_codePageLayout() {
        const menu = openMenu()
        compare([menu.width, menu.height, menu.padding], [350, 600, 0])
        const pages = part(menu, "pages")
        compare([pages.x, pages.y, pages.width, pages.height], [20, 24, 310, 552])
        verify(part(menu, "codePage").visible)
        verify(!part(menu, "optionsPage").visible)
        const code = part(menu, "code")
        compare(code.length, 4)
        compare(code.x, (310 - code.width) / 2)
        verify(!part(menu, "error").visible)
        verify(!findChild(part(menu, "numpad"), "numpadKey_comma").children[0].visible)
        // "Отмена" closes the column at the bottom of the page.
        const cancel = part(menu, "codeCancel")
        compare(cancel.text, "Отмена")
        compare(cancel.width, 310)
        compare(cancel.y + cancel.height, 552)
    }

    function test_wrongCodeShowsTheErrorUntilTheNextDigit() {
        const menu = openMenu()
        const code = part(menu, "code")
        typeCode(menu, codes.wrong.slice(0, 3))
        compare(code.password, codes.wrong.slice(0, 3))
        verify(!part(menu, "error").visible)
        verify(!menu.isCodeAccepted)

        typeCode(menu, codes.wrong.slice(3))
        compare(menu.errorText, "Неправильный пароль")
        verify(part(menu, "error").visible)
        compare(part(menu, "error").text, "Неправильный пароль")
        compare(code.password, "")
        verify(!menu.isCodeAccepted)

        // No lock-out: the next digit clears the error and counts.
        typeCode(menu, "7")
        verify(!part(menu, "error").visible)
        compare(code.password, "7")
        mouseClick(findChild(part(menu, "numpad"), "numpadKey_delete"))
        compare(code.password, "")
        mouseClick(findChild(part(menu, "numpad"), "numpadKey_delete"))
        compare(code.password, "")
        typeCode(menu, codes.right)
        verify(menu.isCodeAccepted)
    }

    function test_optionsStartFromTheGivenValues() {
        const menu = openMenu({ visibleRemoveDB: true })
        unlock(menu)
        verify(part(menu, "optionsPage").visible)
        verify(!part(menu, "codePage").visible)
        verify(part(menu, "useHttps").checked)
        verify(!part(menu, "ignoreSslError").checked)
        compare(part(menu, "logLevel").currentIndex, 2)
        compare(part(menu, "logLevel").displayText, "Warning")
        compare(part(menu, "logLevel").model, ["Debug", "Info", "Warning", "Critical", "Fatal"])
        // The switches sit at the right end of their rows.
        const https = part(menu, "useHttps")
        compare(https.mapToItem(part(menu, "optionsPage"), 0, 0).x + https.width, 310)
        const level = part(menu, "logLevel")
        compare(level.width, 310 - 150 - 12)

        // The buttons sit at the bottom, "Удалить БД" above them.
        const remove = part(menu, "removeDb")
        const apply = part(menu, "apply")
        const cancel = part(menu, "optionsCancel")
        verify(remove.visible)
        compare(remove.text, "Удалить БД")
        compare(remove.width, 310)
        compare([apply.text, cancel.text], ["Применить", "Отмена"])
        compare([apply.width, cancel.width], [147, 147])
        const page = part(menu, "optionsPage")
        compare(apply.mapToItem(page, 0, 0).y + apply.height, 552)
        compare(remove.mapToItem(page, 0, 0).y + remove.height + 20, apply.mapToItem(page, 0, 0).y)

        // After the sign-in the button is gone; the others stay low on the page.
        menu.visibleRemoveDB = false
        waitForRendering(menu.contentItem)
        verify(!remove.visible)
        compare(apply.mapToItem(page, 0, 0).y + apply.height, 552 - 12)
    }

    function test_onlyTouchedOptionsAreReported() {
        const menu = openMenu()
        const saved = spyOn(menu, "saveClicked")
        unlock(menu)
        mouseClick(part(menu, "apply"))
        compare(saved.count, 1)
        compare(JSON.stringify(saved.signalArguments[0][0]), "{}")

        // Twice leaves the value the switch had at opening.
        mouseClick(part(menu, "useHttps"))
        compare(JSON.stringify(menu.changedValue), JSON.stringify({ "useHttps": false }))
        mouseClick(part(menu, "useHttps"))
        mouseClick(part(menu, "ignoreSslError"))
        const combo = part(menu, "logLevel")
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        waitForRendering(combo.popup.contentItem)
        mouseClick(combo.popup.contentItem.itemAtIndex(0))
        tryCompare(combo.popup, "visible", false)
        compare(combo.displayText, "Debug")

        mouseClick(part(menu, "apply"))
        compare(saved.count, 2)
        const values = saved.signalArguments[1][0]
        compare(values.useHttps, true)
        compare(values.ignoreSslError, true)
        compare(values.lvlPushLog, 0)
        compare(Object.keys(values).sort(), ["ignoreSslError", "lvlPushLog", "useHttps"])
        // The menu does not close itself: its owner does once the options are taken.
        verify(menu.opened)
    }

    // The removal asks the support panel's question first: nothing is
    // reported before its countdown has ended and it is accepted, and a
    // double press on the accept button, or Enter after it, reports once.
    function test_removalIsReportedOncePerConfirmation_data() {
        return [
            { tag: "touch twice", keys: false },
            { tag: "Enter twice", keys: true }
        ]
    }

    function test_removalIsReportedOncePerConfirmation(data) {
        const menu = openMenu({ visibleRemoveDB: true })
        const removal = spyOn(menu, "removeDbClicked")
        unlock(menu)
        mouseClick(part(menu, "removeDb"))
        const question = part(menu, "removeQuestion")
        tryCompare(question, "opened", true)
        const accept = findChild(question, "acceptButton")
        verify(accept !== null)
        mouseClick(accept)
        keyClick(Qt.Key_Enter)
        compare(removal.count, 0)
        tryCompare(accept, "enabled", true, 7000)
        if (data.keys) {
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Enter)
        } else {
            mouseClick(accept)
            // The second tap of a double tap, reaching the question before it has gone.
            question.accepted()
        }
        compare(removal.count, 1)
        tryCompare(question, "visible", false)
        verify(menu.opened)
        // A new opening asks again, from the start of its countdown.
        mouseClick(part(menu, "removeDb"))
        tryCompare(question, "opened", true)
        verify(!accept.enabled)
        question.close()
        compare(removal.count, 1)
    }

    function test_everyWayOfClosingStartsAgain_data() {
        return [
            { tag: "escape on the options", unlock: true, how: "escape" },
            { tag: "cancel on the options", unlock: true, how: "optionsCancel" },
            { tag: "escape on the code", unlock: false, how: "escape" },
            { tag: "cancel on the code", unlock: false, how: "codeCancel" }
        ]
    }

    function test_everyWayOfClosingStartsAgain(data) {
        const menu = openMenu()
        const rejected = spyOn(menu, "rejected")
        if (data.unlock) {
            unlock(menu)
            mouseClick(part(menu, "useHttps"))
            mouseClick(part(menu, "ignoreSslError"))
        } else {
            typeCode(menu, codes.wrong)
            typeCode(menu, "12")
        }
        if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(part(menu, data.how))
        tryCompare(menu, "visible", false)
        if (data.how === "codeCancel")
            compare(rejected.count, 1)

        menu.open()
        tryCompare(menu, "opened", true)
        verify(!menu.isCodeAccepted)
        verify(part(menu, "codePage").visible)
        compare(part(menu, "code").password, "")
        compare(menu.errorText, "")
        compare(JSON.stringify(menu.changedValue), "{}")
        // The switches start again from the values the window gives.
        verify(part(menu, "useHttps").checked)
        verify(!part(menu, "ignoreSslError").checked)
    }

    function test_aTapBesideTheMenuLeavesItOpen() {
        const menu = openMenu()
        mouseClick(_test, 5, 5)
        wait(50)
        verify(menu.opened)
    }
}
