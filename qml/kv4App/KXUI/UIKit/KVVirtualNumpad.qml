import QtQuick
import QtQuick.Layouts
import kv4App

// The number pad of the on-screen keyboard: types digits, signs and a space
// into the given text item at its cursor, deletes before the cursor and
// reports Enter.
Item {
    id: _numpad

    required property var textInput
    required property int cursorPosition
    readonly property int hrem: Math.trunc(DpiSettings.scaling(55))
    readonly property int wrem: Math.trunc(DpiSettings.scaling(55))

    signal enterClicked()

    function pressKeyboard(text) {
        _numpad.textInput.insert(_numpad.cursorPosition, text)
    }

    function pressRemoveKyeboard() {
        _delete.removeBefore()
    }

    width: parent ? parent.width : _keys.width
    height: _keys.height

    // A key that types its own character.
    Component {
        id: _characterKey

        KVKeyboardButton {
            required property string modelData
            objectName: "numpadKey_" + modelData
            Layout.preferredWidth: _numpad.wrem
            Layout.preferredHeight: _numpad.hrem
            text: modelData
            onClicked: _numpad.pressKeyboard(modelData)
        }
    }

    Column {
        id: _keys
        x: _numpad.width / 2 - width / 2
        spacing: DpiSettings.scaling(5)

        RowLayout {
            Repeater { model: LanguageKeyboard.numpads[0]; delegate: _characterKey }
        }

        RowLayout {
            Repeater { model: LanguageKeyboard.numpads[1]; delegate: _characterKey }

            KVKeyboardButton {
                objectName: "numpadKey_space"
                Layout.preferredWidth: _numpad.wrem
                Layout.preferredHeight: _numpad.hrem
                icon: Theme.isDark ? "qrc:/icons/space-white.svg" : "qrc:/icons/space-black.svg"
                onClicked: _numpad.pressKeyboard(" ")
            }
        }

        RowLayout {
            Repeater { model: LanguageKeyboard.numpads[2]; delegate: _characterKey }

            KVBackspaceKey {
                id: _delete
                objectName: "numpadKey_delete"
                Layout.preferredWidth: _numpad.wrem
                Layout.preferredHeight: _numpad.hrem
                type: "second"
                textInput: _numpad.textInput
                cursorPosition: _numpad.cursorPosition
            }
        }

        RowLayout {
            Repeater { model: LanguageKeyboard.numpads[3]; delegate: _characterKey }

            KVKeyboardButton {
                objectName: "numpadKey_enter"
                Layout.preferredWidth: _numpad.wrem
                Layout.preferredHeight: _numpad.hrem
                type: "second"
                text: qsTr("Ввод")
                onClicked: _numpad.enterClicked()
            }
        }
    }
}
