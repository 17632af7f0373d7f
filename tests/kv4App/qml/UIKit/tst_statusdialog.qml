import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "StatusDialog"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Rectangle {
        id: screen
        anchors.fill: parent
        color: "#336699"
    }

    Component {
        id: dialogComponent
        StatusDialog { backgroundItem: screen }
    }

    SignalSpy { id: acceptedSpy; signalName: "accepted" }
    SignalSpy { id: rejectedSpy; signalName: "rejected" }

    function make(props) {
        const dialog = createTemporaryObject(dialogComponent, testCase, props || {})
        verify(dialog)
        acceptedSpy.clear()
        rejectedSpy.clear()
        acceptedSpy.target = dialog
        rejectedSpy.target = dialog
        return dialog
    }

    function icon(dialog) {
        return String(findChild(dialog.contentItem, "statusIcon").source)
    }

    function button(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function test_showSetsTextsAndIcon_data() {
        return [
            { tag: "two values", args: ["Ошибка", "Нет связи"], error: true },
            { tag: "error", args: ["Ошибка", "Нет связи", true], error: true },
            { tag: "success", args: ["Готово", "Заказ собран", false], error: false }
        ]
    }

    function test_showSetsTextsAndIcon(data) {
        const dialog = make()
        dialog.show.apply(dialog, data.args)
        tryCompare(dialog, "opened", true)
        compare(dialog.text, data.args[0])
        compare(dialog.body, data.args[1])
        compare(dialog.isError, data.error)
        compare(findChild(dialog.contentItem, "statusTitle").text, data.args[0])
        compare(findChild(dialog.contentItem, "statusBody").text, data.args[1])
        compare(icon(dialog), data.error ? "qrc:/icons/attention-red.svg" : "qrc:/icons/attention-green.svg")
        compare(findChild(dialog.contentItem, "statusIcon").status, Image.Ready)
    }

    function test_openWithoutShowIsNotAnError() {
        const dialog = make({ text: "Сохранено", body: "" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(icon(dialog), "qrc:/icons/attention-green.svg")
    }

    // The native side calls show with three variants, the third true.
    function test_secondShowReplacesTextsInPlace() {
        const dialog = make()
        dialog.show("Первая", "Первое описание", true)
        tryCompare(dialog, "opened", true)
        dialog.show("Вторая", "Второе описание", false)
        verify(dialog.opened)
        compare(dialog.text, "Вторая")
        compare(dialog.body, "Второе описание")
        compare(icon(dialog), "qrc:/icons/attention-green.svg")
    }

    function test_buttonsOnlyReport() {
        const dialog = make({ text: "Удалить?", body: "Точно?" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        const accept = button(dialog, "acceptButton")
        const reject = button(dialog, "rejectButton")
        verify(accept.visible)
        verify(reject.visible)
        compare(accept.text, "Продолжить")
        compare(reject.text, "Отмена")

        mouseClick(accept)
        compare(acceptedSpy.count, 1)
        compare(rejectedSpy.count, 0)
        verify(dialog.visible)
        mouseClick(reject)
        compare(rejectedSpy.count, 1)
        compare(acceptedSpy.count, 1)
        verify(dialog.visible)
    }

    function test_doesNotCloseByItself() {
        const dialog = make()
        dialog.show("Ошибка", "")
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        mouseClick(screen, 5, 5)
        verify(dialog.visible)
        dialog.close()
        tryCompare(dialog, "visible", false)
    }

    function test_acceptOnly() {
        const dialog = make({ visibleCancel: false, acceptText: "Понятно" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        const accept = button(dialog, "acceptButton")
        verify(!button(dialog, "rejectButton").visible)
        compare(accept.text, "Понятно")
        compare(accept.width, dialog.width - 2 * DpiSettings.scaling(24))
    }

    function test_disabledAccept() {
        const dialog = make({ enableAccept: false })
        dialog.open()
        tryCompare(dialog, "opened", true)
        const accept = button(dialog, "acceptButton")
        mouseClick(accept)
        compare(acceptedSpy.count, 0)
        dialog.enableAccept = true
        mouseClick(accept)
        compare(acceptedSpy.count, 1)
    }

    function test_withoutFooter() {
        const dialog = make({ visibleFooter: false, text: "Ждите" })
        dialog.open()
        tryCompare(dialog, "opened", true)
        verify(!findChild(dialog.contentItem, "statusFooter").visible)
        const withFooter = make({ text: "Ждите" })
        withFooter.open()
        tryCompare(withFooter, "opened", true)
        compare(withFooter.height - dialog.height, DpiSettings.scaling(72))
    }

    function test_geometry() {
        const dialog = make()
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(dialog.width, Math.min(DpiSettings.scaling(384), testCase.width - DpiSettings.scaling(16)))
        compare(dialog.x, (dialog.parent.width - dialog.width) / 2)
        compare(dialog.y, (dialog.parent.height - dialog.height) / 2)
        const shortHeight = dialog.height
        dialog.body = "Очень длинное описание ошибки, которое не помещается в одну строку и переносится по словам много раз подряд"
        tryVerify(() => dialog.height > shortHeight)
    }
}
