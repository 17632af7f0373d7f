import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The settings page: the setting groups on the left and, on the right, the
// editor of the entry chosen last. A choice takes effect at once through the
// settings page object; there is nothing to save. A short Backspace goes back.
IPage {
    id: _page

    signal backClicked()

    // The panel shown for an entry's action; null empties the panel.
    function panelFor(action: string) {
        switch (action) {
        case "open_language": return _languagePanel
        case "open_theme": return _themePanel
        case "open_mqtt": return _devicesPanel
        }
        return null
    }

    function backSpaceToClosePressed() {
        backClicked()
    }

    function keyEscapePressed() {
        backClicked()
    }

    // The keys: up and down move through the groups, choosing the entry as a
    // touch does; right or Enter go into the chosen entry's panel, where up
    // and down move and Enter chooses; left goes back to the groups. The
    // keypad's 8, 2, 4 and 6 are its arrows.
    property bool isPanelActive: false

    function arrowPressed(key: int) {
        if (key === Qt.Key_Left) {
            isPanelActive = false
            return
        }
        if (key === Qt.Key_Right) {
            isPanelActive = !!_panel.item && typeof _panel.item.step === "function"
            if (isPanelActive)
                _panel.item.step(0)
            return
        }
        const delta = key === Qt.Key_Down ? 1 : key === Qt.Key_Up ? -1 : 0
        if (isPanelActive && _panel.item)
            _panel.item.step(delta)
        else
            _settings.step(delta)
    }

    function numpadKeyPressed(number: int) {
        const arrows = { 8: Qt.Key_Up, 2: Qt.Key_Down, 4: Qt.Key_Left, 6: Qt.Key_Right }
        if (arrows[number] !== undefined)
            arrowPressed(arrows[number])
    }

    function keyEnterPressed() {
        if (!isPanelActive)
            arrowPressed(Qt.Key_Right)
        else if (_panel.item && typeof _panel.item.choose === "function")
            _panel.item.choose()
    }

    StackView.onDeactivating: isPanelActive = false

    // The page opens on its first entry, chosen and highlighted with its
    // panel beside it, so the first Enter goes into that panel; later visits
    // show the entry chosen last.
    Component.onCompleted: _settings.step(0)

    isScrollPageVisible: false
    headerTitle: qsTr("Настройки")
    modelPopup: [
        {
            "type": "package",
            "icon": Theme.isDark ? "qrc:/icons/package-white.svg" : "qrc:/icons/package-gray.svg",
            "text": qsTr("Экран сборки")
        },
        {
            "type": "support",
            "icon": Theme.isDark ? "qrc:/icons/support-white.svg" : "qrc:/icons/support-gray.svg",
            "text": qsTr("Техническая поддержка")
        }
    ]

    SettingsWidget {
        id: _settings
        objectName: "settings.groups"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: DpiSettings.scaling(356)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)
        // The same component again keeps the panel that is shown.
        onClicked: (action) => {
            _page.isPanelActive = false
            _panel.sourceComponent = _page.panelFor(action)
        }
    }

    Loader {
        id: _panel
        objectName: "settings.panel"
        x: DpiSettings.scaling(372)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(372) - DpiSettings.scaling(8)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)
    }

    Component {
        id: _languagePanel
        SelectSettingsWidget {
            objectName: "settings.language"
            isKeyActive: _page.isPanelActive
            model: AppCore.settingspage.langModel
            currentAction: AppCore.settingspage.currentLang.action ?? ""
            onClicked: (action) => AppCore.settingspage.setLang(action)
        }
    }

    Component {
        id: _themePanel
        SelectSettingsWidget {
            objectName: "settings.theme"
            isKeyActive: _page.isPanelActive
            model: AppCore.settingspage.themeModel
            currentAction: Theme.theme
            onClicked: (action) => AppCore.settingspage.setTheme(action)
        }
    }

    Component {
        id: _devicesPanel
        MqttDeviceWidget {
            objectName: "settings.devices"
            model: AppCore.localSyncDBService.deviceModel
            problems: AppCore.localSyncDBService.health.problems
        }
    }
}
