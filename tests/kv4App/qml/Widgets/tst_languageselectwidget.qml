import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "LanguageSelectWidget"
    when: windowShown
    visible: true
    width: 500
    height: 700

    readonly property var languages: [{ "name": "Русский", "action": "ru_RU" }, { "name": "English", "action": "en_US" }]

    Component {
        id: _widgetComponent
        LanguageSelectWidget {
            width: 428
            height: 656
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function makeWidget(props) {
        const widget = createTemporaryObject(_widgetComponent, _test, props)
        verify(widget !== null)
        waitForRendering(widget)
        return widget
    }

    function radio(widget, action) {
        return findChild(findChild(widget, "languageRow_" + action), "languageRadio")
    }

    function test_tapMarksAndSaveReports() {
        const widget = makeWidget({ model: languages, action: "ru_RU" })
        const selected = spyOn(widget, "languageSelected")
        verify(radio(widget, "ru_RU").checked)
        verify(!radio(widget, "en_US").checked)

        mouseClick(radio(widget, "en_US"))
        verify(radio(widget, "en_US").checked)
        verify(!radio(widget, "ru_RU").checked)
        compare(widget.action, "en_US")
        compare(selected.count, 0)

        mouseClick(findChild(widget, "languageSave"))
        compare(selected.count, 1)
        compare(selected.signalArguments[0][0], "en_US")
    }

    function test_backKeepsTheMark() {
        const widget = makeWidget({ model: languages })
        const back = spyOn(widget, "backClicked")
        mouseClick(radio(widget, "en_US"))
        mouseClick(findChild(widget, "languageBack"))
        compare(back.count, 1)
        verify(radio(widget, "en_US").checked)
    }

    // Shown, the panel holds the keys: down and up (keypad 2 and 8) move the
    // mark, Enter saves it, Escape and a short Backspace go back; hidden, it
    // leaves the key owner's stack.
    function test_keysWhileShown() {
        const widget = makeWidget({ model: languages })
        const selected = spyOn(widget, "languageSelected")
        const back = spyOn(widget, "backClicked")
        widget.shown = true
        compare(KeyOwner.top, widget)
        keyClick(Qt.Key_Down)
        compare(widget.action, "ru_RU")
        keyClick(Qt.Key_2, Qt.KeypadModifier)
        compare(widget.action, "en_US")
        keyClick(Qt.Key_Down)
        compare(widget.action, "en_US")
        keyClick(Qt.Key_8, Qt.KeypadModifier)
        compare(widget.action, "ru_RU")
        keyClick(Qt.Key_Enter, Qt.KeypadModifier)
        compare(selected.count, 1)
        compare(selected.signalArguments[0][0], "ru_RU")
        keyClick(Qt.Key_Escape)
        keyClick(Qt.Key_Backspace)
        compare(back.count, 2)
        keyClick(Qt.Key_0, Qt.KeypadModifier)
        compare(KeyOwner.top, widget)
        widget.shown = false
        verify(!KeyOwner.isOpen(widget))
    }

    // With nothing marked there is nothing to save: neither a tap on
    // "Сохранить" nor Enter reports a language.
    function test_nothingMarkedSavesNothing() {
        const widget = makeWidget({ model: languages })
        const selected = spyOn(widget, "languageSelected")
        const list = findChild(widget, "languageList")
        compare(list.count, 2)
        compare(list.currentIndex, -1)
        compare(findChild(widget, "languageTitle").text, "Выбор языка")
        mouseClick(findChild(widget, "languageSave"))
        widget.shown = true
        keyClick(Qt.Key_Enter)
        compare(selected.count, 0)
        widget.shown = false
    }

    function test_layout() {
        const widget = makeWidget({ model: languages })
        const list = findChild(widget, "languageList")
        compare(list.x, DpiSettings.scaling(24))
        compare(list.y, DpiSettings.scaling(92))
        compare(list.width, widget.width - DpiSettings.scaling(48))
        compare(list.height, DpiSettings.scaling(460))
        verify(!list.interactive)
        compare(findChild(widget, "languageRow_ru_RU").height, DpiSettings.scaling(40))
        const save = findChild(widget, "languageSave")
        compare(save.height, DpiSettings.scaling(52))
        compare(save.y, widget.height - DpiSettings.scaling(52) - DpiSettings.scaling(24))
        compare(save.width, widget.width - DpiSettings.scaling(48))
    }

    function test_longListScrolls() {
        const many = []
        for (let i = 0; i < 20; ++i)
            many.push({ "name": "Язык " + i, "action": "l" + i })
        const widget = makeWidget({ model: many })
        verify(findChild(widget, "languageList").interactive)
    }
}
