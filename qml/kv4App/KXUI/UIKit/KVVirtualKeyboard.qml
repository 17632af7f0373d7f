import QtQuick
import QtQuick.Layouts
import kv4App

// The on-screen text keyboard: Russian and English letters, digits and
// symbols, shift and caps lock, backspace with repeat, a language choice and
// Enter. It edits the text item it is given at that item's cursor.
Item {
    id: _keyboard

    property string currentCode: LanguageKeyboard.defaultCode
    readonly property string currentKeyboard: isDig ? "dig" : currentCode
    required property int cursorPosition
    property bool enableCaps: true
    readonly property int hrem: Math.trunc(DpiSettings.scaling(55))
    property bool isDig: false
    property bool isForeveUpper: false
    property bool isUpper: false
    required property var textInput
    readonly property int wrem: Math.trunc((parent ? parent.width : 0) / 12)

    signal enterClicked()

    function pressKeyboard(text) {
        _keyboard.textInput.insert(_keyboard.cursorPosition, text)
        if (_keyboard.isUpper)
            _keyboard.isUpper = false
    }

    function pressRemoveKyeboard() {
        _backspace.removeBefore()
    }

    function pressCaps() {
        if (_keyboard.isForeveUpper) {
            _keyboard.isForeveUpper = false
            _keyboard.isUpper = false
        } else {
            _keyboard.isUpper = !_keyboard.isUpper
        }
    }

    function capsIcon() {
        const shade = Theme.isDark ? "white" : "black"
        if (_keyboard.isForeveUpper)
            return "qrc:/icons/caps-filled-line-" + shade + ".svg"
        if (_keyboard.isUpper)
            return "qrc:/icons/caps-filled-" + shade + ".svg"
        return "qrc:/icons/caps-" + shade + ".svg"
    }

    width: parent ? parent.width : 0
    height: _rows.height

    // A key of the current layout, shown and typed in the current case. The
    // layout keys and the space bar share out equally what a row's fixed keys
    // leave.
    Component {
        id: _layoutKey

        KVKeyboardButton {
            required property string modelData
            objectName: "key_" + modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: _keyboard.hrem
            text: (_keyboard.isForeveUpper || _keyboard.isUpper) ? modelData.toUpperCase() : modelData.toLowerCase()
            onClicked: _keyboard.pressKeyboard(text)
        }
    }

    Column {
        id: _rows
        width: _keyboard.width
        spacing: DpiSettings.scaling(5)

        RowLayout {
            objectName: "keyboardRow1"
            width: parent.width
            Repeater {
                model: LanguageKeyboard.keyboards[_keyboard.currentKeyboard][0]
                delegate: _layoutKey
            }
        }

        RowLayout {
            objectName: "keyboardRow2"
            width: parent.width
            Repeater {
                model: LanguageKeyboard.keyboards[_keyboard.currentKeyboard][1]
                delegate: _layoutKey
            }
        }

        RowLayout {
            objectName: "keyboardRow3"
            width: parent.width

            KVKeyboardButton {
                objectName: "key_caps"
                Layout.preferredWidth: _keyboard.wrem * 1.3
                Layout.preferredHeight: _keyboard.hrem
                visible: !_keyboard.isDig
                enabled: _keyboard.enableCaps
                icon: _keyboard.capsIcon()
                onClicked: _keyboard.pressCaps()
                onDoubleClicked: _keyboard.isForeveUpper = true
            }

            Repeater {
                model: LanguageKeyboard.keyboards[_keyboard.currentKeyboard][2]
                delegate: _layoutKey
            }

            KVBackspaceKey {
                id: _backspace
                objectName: "key_backspace"
                Layout.preferredWidth: _keyboard.wrem * 1.3
                Layout.preferredHeight: _keyboard.hrem
                textInput: _keyboard.textInput
                cursorPosition: _keyboard.cursorPosition
            }
        }

        RowLayout {
            objectName: "keyboardRow4"
            width: parent.width

            KVKeyboardButton {
                objectName: "key_mode"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                type: "second"
                text: _keyboard.isDig ? "AБВ" : "?123"
                onClicked: _keyboard.isDig = !_keyboard.isDig
            }

            KVKeyboardButton {
                objectName: "key_language"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                icon: "qrc:/icons/globe-gray.svg"
                onClicked: _languages.open()

                KVLanguagePopup {
                    id: _languages
                    objectName: "languagePopup"
                    model: LanguageKeyboard.availbaleCodes
                    x: 0
                    y: -height - DpiSettings.scaling(8)
                    onClicked: code => {
                        _languages.close()
                        _keyboard.currentCode = code
                    }
                }
            }

            KVKeyboardButton {
                objectName: "key_comma"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: ","
                onClicked: _keyboard.pressKeyboard(",")
            }

            KVKeyboardButton {
                objectName: "key_space"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: _keyboard.hrem
                icon: Theme.isDark ? "qrc:/icons/space-white.svg" : "qrc:/icons/space-black.svg"
                onClicked: _keyboard.pressKeyboard(" ")
            }

            KVKeyboardButton {
                objectName: "key_stop"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: "."
                onClicked: _keyboard.pressKeyboard(".")
            }

            KVKeyboardButton {
                objectName: "key_enter"
                Layout.preferredWidth: _keyboard.wrem * 2
                Layout.preferredHeight: _keyboard.hrem
                type: "second"
                text: qsTr("Ввод")
                onClicked: _keyboard.enterClicked()
            }
        }
    }
}
