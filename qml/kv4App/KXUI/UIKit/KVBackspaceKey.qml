import QtQuick
import kv4App

// The delete key of the on-screen keyboards: a press removes the character
// before the cursor, a long hold repeats that every 50 ms until the release.
KVKeyboardButton {
    id: _backspace

    // The text item edited and its cursor position, as the keyboard has them.
    required property var textInput
    required property int cursorPosition

    function removeBefore() {
        if (_backspace.cursorPosition <= 0)
            return
        // Writing the text moves the item's cursor (and the bound position
        // with it), so the position is taken first.
        const position = _backspace.cursorPosition
        const text = _backspace.textInput.text
        _backspace.textInput.text = text.slice(0, position - 1) + text.slice(position)
        _backspace.textInput.cursorPosition = position - 1
    }

    icon: Theme.isDark ? "qrc:/icons/delete-white.svg" : "qrc:/icons/delete-black.svg"

    onClicked: removeBefore()
    onPressAndHold: _repeat.start()
    onReleased: _repeat.stop()

    Timer {
        id: _repeat
        objectName: "backspaceRepeat"
        interval: 50
        repeat: true
        running: false
        onTriggered: _backspace.removeBefore()
    }
}
