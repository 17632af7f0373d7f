import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SettingsPage"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: _pageComponent
        SettingsPage {
            width: 1280
            height: 776
        }
    }

    // As the main window does: the palette follows the stored theme.
    function initTestCase() {
        Theme.theme = Qt.binding(function () { return AppCore.settingspage.currentTheme })
    }

    function cleanup() {
        AppCore.settingspage.setTheme("dark")
        AppCore.settingspage.setLang("ru_RU")
    }

    function makePage() {
        const page = createTemporaryObject(_pageComponent, _test)
        verify(page !== null)
        waitForRendering(page)
        return page
    }

    function choose(page, action) {
        mouseClick(findChild(page, "setting_" + action))
        return findChild(page, "settings.panel").item
    }

    function test_headerValuesAndLayout() {
        const page = makePage()
        verify(!page.isScrollPageVisible)
        compare(page.headerTitle, "Настройки")
        compare(page.modelPopup.map(function (entry) { return entry.type }), ["package", "support"])
        compare(page.modelPopup[0].text, "Экран сборки")
        compare(page.modelPopup[0].icon, "qrc:/icons/package-white.svg")
        compare(page.modelPopup[1].icon, "qrc:/icons/support-white.svg")
        AppCore.settingspage.setTheme("light")
        compare(page.modelPopup[0].icon, "qrc:/icons/package-gray.svg")
        compare(page.modelPopup[1].icon, "qrc:/icons/support-gray.svg")

        const groups = findChild(page, "settings.groups")
        const panel = findChild(page, "settings.panel")
        compare([groups.x, groups.y, groups.width, groups.height], [8, 88, 356, 776 - 96])
        compare([panel.x, panel.y, panel.width, panel.height], [372, 88, 1280 - 380, 776 - 96])
        // At the first visit the first entry is chosen, highlighted, with its
        // panel beside it: the first Enter goes into that panel.
        compare(panel.item.objectName, "settings.theme")
        verify(findChild(page, "setting_open_theme").isSelected)
        verify(!findChild(page, "setting_open_language").isSelected)
        verify(!page.isPanelActive)
        page.keyEnterPressed()
        verify(page.isPanelActive)
    }

    function test_themeListSwitchesThePaletteAtOnce() {
        const page = makePage()
        const list = choose(page, "open_theme")
        compare(list.objectName, "settings.theme")
        compare([list.width, list.height], [1280 - 380, 776 - 96])
        const light = findChild(list, "selectRow_light")
        const dark = findChild(list, "selectRow_dark")
        compare(light.text, "Светлая")
        compare(dark.text, "Темная")
        verify(dark.checked && !light.checked)

        mouseClick(light)
        compare(AppCore.settingspage.currentTheme, "light")
        compare(Theme.theme, "light")
        verify(!Theme.isDark)
        verify(light.checked && !dark.checked)
        mouseClick(dark)
        compare(Theme.theme, "dark")
    }

    function test_languageListAppliesEveryTap() {
        const page = makePage()
        let retranslated = 0
        const count = function () { ++retranslated }
        AppCore.settingspage.retranslateUI.connect(count)
        const list = choose(page, "open_language")
        const russian = findChild(list, "selectRow_ru_RU")
        const english = findChild(list, "selectRow_en_US")
        compare(russian.text, "Русский")
        compare(english.text, "English")
        verify(russian.checked && !english.checked)

        mouseClick(english)
        compare(AppCore.settingspage.currentLang.action, "en_US")
        verify(english.checked && !russian.checked)
        compare(retranslated, 1)
        // The names stay as they are whatever language is in force.
        compare(english.text, "English")
        compare(russian.text, "Русский")
        // The value in force goes to the page object again.
        mouseClick(english)
        compare(retranslated, 2)
        mouseClick(russian)
        compare(AppCore.settingspage.currentLang.action, "ru_RU")
        verify(russian.checked)
        AppCore.settingspage.retranslateUI.disconnect(count)
    }

    function test_sameEntryKeepsThePanelAnotherReplacesIt() {
        const page = makePage()
        const first = choose(page, "open_theme")
        compare(choose(page, "open_theme"), first)
        const language = choose(page, "open_language")
        compare(language.objectName, "settings.language")
        const again = choose(page, "open_theme")
        compare(again.objectName, "settings.theme")
        verify(again !== first)
        verify(findChild(page, "setting_open_theme").isSelected)
        verify(!findChild(page, "setting_open_language").isSelected)
    }

    function test_mqttEntryListsThePeerTerminals() {
        const page = makePage()
        const panel = choose(page, "open_mqtt")
        compare(panel.objectName, "settings.devices")
        compare(panel.model, AppCore.localSyncDBService.deviceModel)
        compare([panel.width, panel.height], [1280 - 380, 776 - 96])
        compare(page.panelFor("open_unknown"), null)
    }
}
