import QtQuick
import QtTest
import kv4App

TestCase {
    name: "UiSettings"

    function test_fromJson_data() {
        return [
            { tag: "both set", data: { isFullscreen: true, useVirtualKeyboard: true }, full: true, keyboard: true },
            { tag: "only full screen", data: { isFullscreen: true }, full: true, keyboard: false },
            { tag: "only keyboard", data: { useVirtualKeyboard: true }, full: false, keyboard: true },
            { tag: "null values", data: { isFullscreen: null, useVirtualKeyboard: null }, full: false, keyboard: false },
            { tag: "explicit false", data: { isFullscreen: false, useVirtualKeyboard: false }, full: false, keyboard: false },
            { tag: "empty map", data: {}, full: false, keyboard: false },
            { tag: "no map at all", data: undefined, full: false, keyboard: false },
            { tag: "null map", data: null, full: false, keyboard: false }
        ]
    }

    function test_fromJson(data) {
        // Start from the opposite state so a value left untouched shows up.
        UiSettings.isFullscreen = !data.full
        UiSettings.useVirtualKeyboard = !data.keyboard
        UiSettings.fromJson(data.data)
        compare(UiSettings.isFullscreen, data.full)
        compare(UiSettings.useVirtualKeyboard, data.keyboard)
    }

    function test_storedSettingsOfTheShell() {
        // The shell's store holds no "ui_settings": a normal window without the keyboard.
        UiSettings.fromJson(AppCore.settingspage.uiJson)
        compare(UiSettings.isFullscreen, false)
        compare(UiSettings.useVirtualKeyboard, false)
    }
}
