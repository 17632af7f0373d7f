import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SettingsWidgets"
    when: windowShown
    visible: true
    width: 800
    height: 700

    Component {
        id: _groupsComponent
        SettingsWidget {
            width: 356
            height: 600
        }
    }

    Component {
        id: _selectComponent
        SelectSettingsWidget {
            width: 400
            height: 300
            model: [
                { "name": "Светлая", "action": "light" },
                { "name": "Темная", "action": "dark" }
            ]
            currentAction: "dark"
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function make(component, props) {
        const widget = createTemporaryObject(component, _test, props || {})
        verify(widget !== null)
        waitForRendering(widget)
        return widget
    }

    function row(widget, action) {
        const found = findChild(widget, "setting_" + action)
        verify(found !== null, action)
        return found
    }

    function test_groupsAndEntriesInOrder() {
        const widget = make(_groupsComponent)
        const theme = row(widget, "open_theme")
        const language = row(widget, "open_language")
        const mqtt = row(widget, "open_mqtt")
        compare(theme.text, "Тема")
        compare(theme.image, "qrc:/icons/theme-icon-white.svg")
        compare(theme.backgroundImageColor, Theme.colorOrange)
        compare(language.text, "Язык")
        compare(language.image, "qrc:/icons/world-white.svg")
        compare(mqtt.text, "Mqtt")
        compare(mqtt.image, "qrc:/icons/MQTT.png")
        compare(mqtt.backgroundImageColor, Qt.color("#EAEAEA"))
        // Every icon is in the resources and loads.
        for (const entry of [theme, language, mqtt])
            tryCompare(findChild(entry, "settingIcon"), "status", Image.Ready)

        // From the top: a 12 spacer, then per group a 20 spacer, a 32 title, the rows.
        const groups = findChild(widget, "settingsGroups")
        compare(groups.x, 8)
        compare(groups.width, 340)
        compare(theme.mapToItem(groups.contentItem, 0, 0).y, 12 + 20 + 32)
        compare(language.mapToItem(groups.contentItem, 0, 0).y, 12 + 20 + 32 + 56)
        compare(mqtt.mapToItem(groups.contentItem, 0, 0).y, 12 + 20 + 32 + 56 * 2 + 20 + 32)
        compare(theme.width, 340)
    }

    function test_chosenEntryStaysSelectedAndIsReported() {
        const widget = make(_groupsComponent)
        const spy = spyOn(widget, "clicked")
        const theme = row(widget, "open_theme")
        const language = row(widget, "open_language")
        verify(!theme.isSelected && !language.isSelected)

        mouseClick(theme)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "open_theme")
        verify(theme.isSelected)

        mouseClick(language)
        compare(spy.signalArguments[1][0], "open_language")
        verify(language.isSelected)
        verify(!theme.isSelected)
        compare(findChild(widget, "settingsGroups").selectedAction, "open_language")
    }

    function test_groupListDragsOnlyWhenTaller() {
        const tall = make(_groupsComponent)
        verify(!findChild(tall, "settingsGroups").interactive)
        const first = row(tall, "open_theme").mapToItem(tall, 0, 0).y
        mouseDrag(tall, 100, 300, 0, -200)
        compare(row(tall, "open_theme").mapToItem(tall, 0, 0).y, first)

        const low = make(_groupsComponent, { height: 150 })
        const groups = findChild(low, "settingsGroups")
        verify(groups.interactive)
        mouseDrag(low, 100, 140, 0, -120)
        tryVerify(function () { return groups.contentY > 0 })
    }

    function test_selectListChecksTheCurrentEntry() {
        const widget = make(_selectComponent)
        const light = findChild(widget, "selectRow_light")
        const dark = findChild(widget, "selectRow_dark")
        compare(light.text, "Светлая")
        verify(!light.checked)
        verify(dark.checked)
        compare(light.x, 12)
        compare(light.width, 400 - 48 - 24)
        compare(light.height, 40)
        compare(light.font.pixelSize, 16)
        compare(findChild(widget, "selectList").x, 24)
        compare(findChild(widget, "selectList").height, 300 - 24)

        widget.currentAction = "ru_RU"
        verify(!light.checked && !dark.checked)
    }

    function test_tapReportsAndTheOwnerMovesTheMark() {
        const widget = make(_selectComponent)
        const spy = spyOn(widget, "clicked")
        const light = findChild(widget, "selectRow_light")
        const dark = findChild(widget, "selectRow_dark")
        mouseClick(light)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "light")
        compare(findChild(widget, "selectList").currentIndex, 0)
        // The mark waits for the owner.
        verify(dark.checked && !light.checked)
        widget.currentAction = "light"
        verify(light.checked && !dark.checked)

        // The value in force is reported again.
        mouseClick(light)
        compare(spy.count, 2)
        compare(spy.signalArguments[1][0], "light")
    }
}
