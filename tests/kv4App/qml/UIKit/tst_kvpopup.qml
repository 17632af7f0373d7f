import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVPopup"
    width: 800
    height: 600
    when: windowShown
    visible: true

    readonly property var entries: [
        { type: "support", icon: "qrc:/icons/close-gray.svg", text: "Техническая поддержка" },
        { type: "settings", icon: "qrc:/icons/close-gray.svg", text: "Настройки", points: 2 }
    ]

    Item {
        id: holder
        x: 400
        width: 274
        height: 64
    }

    Component {
        id: popupComponent
        KVPopup { y: 64 }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function make(model, open) {
        const popup = createTemporaryObject(popupComponent, holder, { model: model })
        verify(popup)
        clickSpy.clear()
        clickSpy.target = popup
        if (open) {
            popup.open()
            tryCompare(popup, "opened", true)
        }
        return popup
    }

    function row(popup, index) {
        return findChild(popup.contentItem, "popupRow" + index)
    }

    function test_closedIgnoresKeys() {
        const popup = make(entries, false)
        popup.next()
        compare(popup.selected, -1)
        popup.selected = 0
        popup.keyEnterPressed()
        compare(clickSpy.count, 0)
    }

    function test_next_data() {
        return [
            { tag: "once", steps: 1, selected: 0 },
            { tag: "twice", steps: 2, selected: 1 },
            { tag: "wraps", steps: 3, selected: 0 }
        ]
    }

    function test_next(data) {
        const popup = make(entries, true)
        compare(popup.selected, -1)
        for (let i = 0; i < data.steps; ++i)
            popup.next()
        compare(popup.selected, data.selected)
        verify(Qt.colorEqual(row(popup, data.selected).color, popup.fieldColor))
        verify(Qt.colorEqual(row(popup, 1 - data.selected).color, "transparent"))
        popup.keyEnterPressed()
        compare(clickSpy.count, 1)
        compare(clickSpy.signalArguments[0][0], entries[data.selected].type)
        verify(popup.visible)
    }

    function test_enterWithoutHighlightEmitsNothing() {
        const popup = make(entries, true)
        popup.keyEnterPressed()
        compare(clickSpy.count, 0)
    }

    function test_emptyModel() {
        const popup = make([], true)
        compare(popup.height, DpiSettings.scaling(24))
        popup.next()
        compare(popup.selected, 0)
        popup.keyEnterPressed()
        compare(clickSpy.count, 0)
    }

    function test_closeResetsSelection() {
        const popup = make(entries, true)
        popup.next()
        popup.next()
        popup.close()
        tryCompare(popup, "visible", false)
        compare(popup.selected, -1)
        popup.open()
        tryCompare(popup, "opened", true)
        compare(popup.selected, -1)
    }

    function test_clickEmitsType() {
        const popup = make(entries, true)
        mouseClick(row(popup, 1))
        compare(clickSpy.count, 1)
        compare(clickSpy.signalArguments[0][0], "settings")
        verify(popup.visible)
    }

    function test_pressHighlightsBesideKeyboard() {
        const popup = make(entries, true)
        popup.next()
        const second = row(popup, 1)
        mousePress(second)
        verify(Qt.colorEqual(second.color, popup.fieldColor))
        verify(Qt.colorEqual(row(popup, 0).color, popup.fieldColor))
        mouseRelease(second)
        verify(Qt.colorEqual(second.color, "transparent"))
    }

    function test_layout() {
        const popup = make(entries, true)
        compare(popup.width, DpiSettings.scaling(336))
        compare(popup.height, 2 * DpiSettings.scaling(56) + DpiSettings.scaling(24))
        compare(popup.x, holder.width / 2 - popup.width / 2)
        compare(findChild(row(popup, 0), "rowText").text, "Техническая поддержка")
    }

    function test_modelChangeKeepsSelectedNumber() {
        const popup = make(entries, true)
        popup.next()
        popup.next()
        popup.model = [entries[1], entries[0], { type: "package", icon: "", text: "Экран сборки" }]
        compare(popup.selected, 1)
        verify(row(popup, 2))
        popup.keyEnterPressed()
        compare(clickSpy.signalArguments[0][0], "support")
    }

    function test_pressOutsideParentCloses() {
        const popup = make(entries, true)
        mouseClick(testCase, 20, 500)
        tryCompare(popup, "visible", false)
    }

    // The light theme fills the menu like the page under it: an edge sets it off.
    function test_edgeInTheLightTheme() {
        const popup = make(entries, true)
        const saved = Theme.theme
        Theme.theme = "dark"
        compare(popup.background.border.width, 0)
        Theme.theme = "light"
        compare(popup.background.border.width, 1)
        verify(popup.background.border.color.hslLightness < Theme.colorBackgroundMain.hslLightness - 0.2)
        Theme.theme = saved
    }
}
