import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "UtilsDialogs"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Item {
        id: _host
        anchors.fill: parent
    }

    function gone(dialog) {
        return dialog.text === undefined || dialog.text === null
    }

    function cleanup() {
        Utils.closeGeneralShiftClosedDialog()
    }

    function test_messageDialogs_data() {
        return [
            { tag: "error", show: "showErrorDialog", message: "Нет связи", body: "Нет связи", isError: true },
            { tag: "error without message", show: "showErrorDialog", message: undefined, body: "", isError: true },
            { tag: "error with null message", show: "showErrorDialog", message: null, body: "", isError: true },
            { tag: "success", show: "showSuccessDialog", message: "Готово", body: "Готово", isError: false }
        ]
    }

    function test_messageDialogs(data) {
        const dialog = Utils[data.show](_host, "Заголовок", data.message)
        verify(dialog !== null)
        tryCompare(dialog, "opened", true)
        compare(dialog.text, "Заголовок")
        compare(dialog.body, data.body)
        compare(dialog.isError, data.isError)
        compare(dialog.visibleCancel, false)
        compare(dialog.backgroundItem, _host)
        dialog.rejected()
        tryVerify(function () { return gone(dialog) })
    }

    function test_successCallbackRunsOnAccept() {
        let calls = 0
        const dialog = Utils.showSuccessDialog(_host, "Заказ выдан", "", function () { ++calls })
        tryCompare(dialog, "opened", true)
        dialog.accepted()
        compare(calls, 1)
        tryVerify(function () { return gone(dialog) })

        const withoutCallback = Utils.showSuccessDialog(_host, "Заказ выдан", "")
        withoutCallback.accepted()
        tryVerify(function () { return gone(withoutCallback) })
    }

    function test_showDialog() {
        let accepted = 0
        const params = { "text": "Удалить?", "body": "Данные будут удалены", "visibleCancel": true }
        const dialog = Utils.showDialog(_host, params, function () { ++accepted })
        tryCompare(dialog, "opened", true)
        compare(dialog.text, "Удалить?")
        compare(dialog.backgroundItem, _host)
        dialog.rejected()
        compare(accepted, 0)
        tryVerify(function () { return gone(dialog) })

        const second = Utils.showDialog(_host, { "text": "Ещё раз" }, function () { ++accepted })
        second.accepted()
        compare(accepted, 1)
        tryVerify(function () { return gone(second) })
    }

    function test_callbackReportsErrors() {
        const button = Qt.createQmlObject("import QtQuick; Item { enabled: false }", _host)
        Utils.callback(button)(false, "")
        verify(button.enabled)
        button.enabled = false
        Utils.callback(button)("Ошибка", "Подробности")
        verify(button.enabled)
        button.destroy()
    }

    function test_generalShiftDialog() {
        const wasAllowed = Utils.isCanOpenShiftDialog
        // Nothing open: closing changes nothing.
        Utils.closeGeneralShiftClosedDialog()
        compare(Utils.isCanOpenShiftDialog, wasAllowed)
        compare(Utils.generalShiftDialogPtr, undefined)

        Utils.showGeneralShiftClosedDialog(_host)
        const first = Utils.generalShiftDialogPtr
        verify(first)
        tryCompare(first, "opened", true)
        compare(first.backgroundItem, _host)

        // A second login while the shift is still closed keeps the one notice.
        Utils.showGeneralShiftClosedDialog(_host)
        compare(Utils.generalShiftDialogPtr, first)

        Utils.closeGeneralShiftClosedDialog()
        compare(Utils.generalShiftDialogPtr, undefined)
        verify(Utils.isCanOpenShiftDialog)
        tryVerify(function () { return first.backgroundItem === undefined || first.backgroundItem === null })
    }
}
