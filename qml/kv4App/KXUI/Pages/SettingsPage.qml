import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The settings page: the theme choice. A short Backspace goes back.
IPage {
    id: _page

    signal backClicked()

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

    function backSpaceToClosePressed() {
        backClicked()
    }

    ColumnLayout {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(96)
        spacing: DpiSettings.scaling(12)

        Label {
            text: qsTr("Тема")
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(18)
            font.bold: true
        }

        Repeater {
            model: AppCore.settingspage.themeModel

            RadioButton {
                required property var modelData
                text: modelData.name
                palette.windowText: Theme.colorTextPrimary
                checked: modelData.action === Theme.theme
                onClicked: AppCore.settingspage.setTheme(modelData.action)
            }
        }
    }
}
