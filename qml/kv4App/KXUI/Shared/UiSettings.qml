pragma Singleton
import QtQuick

// Start-up switches of the interface, read once from the stored "ui_settings".
QtObject {
    property bool isFullscreen: false
    property bool useVirtualKeyboard: false

    function fromJson(data: var) {
        const map = (data === undefined || data === null) ? ({}) : data
        isFullscreen = _flag(map.isFullscreen)
        useVirtualKeyboard = _flag(map.useVirtualKeyboard)
    }

    function _flag(value: var): bool {
        return value === undefined || value === null ? false : Boolean(value)
    }
}
