import QtQuick

// The keyboard receiver of the window: turns keys of the numeric keypad and
// of the main keyboard into named signals while it holds the active focus.
// What a key does is decided by whoever listens.
Item {
    id: _hotKeys

    // The Backspace hold that switches the hint mode: 0 idle, 1 switched on
    // by the hold under way, 2 on and Backspace released.
    property int backSpaceCount: 0

    signal keyPlusPressed()
    signal keyMinusPressed()
    signal keyZeroPressed()
    signal keyAsteriskPressed()
    signal keyCommaPressed()
    signal keySlashPressed()
    signal keyEnterPressed()
    signal keyEscapePressed()
    // An arrow key (Qt.Key_Left ... Qt.Key_Down), of either keyboard.
    signal arrowPressed(int key)
    signal numpadNumberKeyPressed(int number)
    signal backSpaceToClosePressed()
    signal backSpacePressed()
    signal backSpaceReleased()

    focus: true

    function digitOf(key: int): int {
        return key >= Qt.Key_1 && key <= Qt.Key_9 ? key - Qt.Key_0 : 0
    }

    // Keys of the numeric keypad; true when the key was one of them.
    function keypadKey(key: int): bool {
        switch (key) {
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down: arrowPressed(key); return true
        case Qt.Key_Plus: keyPlusPressed(); return true
        case Qt.Key_Minus: keyMinusPressed(); return true
        case Qt.Key_0: keyZeroPressed(); return true
        case Qt.Key_Slash: keySlashPressed(); return true
        case Qt.Key_Asterisk: keyAsteriskPressed(); return true
        case Qt.Key_Period: keyCommaPressed(); return true
        case Qt.Key_Enter: keyEnterPressed(); return true
        }
        const digit = digitOf(key)
        if (digit > 0) {
            numpadNumberKeyPressed(digit)
            return true
        }
        return false
    }

    // Keys of the main keyboard; true when the key was one of them.
    function mainKey(key: int, isAutoRepeat: bool): bool {
        switch (key) {
        case Qt.Key_Plus:
        case Qt.Key_Equal: keyPlusPressed(); return true
        case Qt.Key_Minus: keyMinusPressed(); return true
        case Qt.Key_0: keyZeroPressed(); return true
        case Qt.Key_Slash: keySlashPressed(); return true
        case Qt.Key_Asterisk: keyAsteriskPressed(); return true
        case Qt.Key_Comma:
        case Qt.Key_Period: keyCommaPressed(); return true
        case Qt.Key_Enter:
        case Qt.Key_Return: keyEnterPressed(); return true
        case Qt.Key_Backspace: backSpaceDown(isAutoRepeat); return true
        case Qt.Key_Escape: keyEscapePressed(); return true
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down: arrowPressed(key); return true
        }
        const digit = digitOf(key)
        if (digit > 0) {
            numpadNumberKeyPressed(digit)
            return true
        }
        return false
    }

    function backSpaceDown(isAutoRepeat: bool) {
        if (!isAutoRepeat) {
            backSpaceToClosePressed()
        } else if (backSpaceCount === 0) {
            backSpaceCount = 1
            backSpacePressed()
        } else if (backSpaceCount === 2) {
            backSpaceReleased()
        }
    }

    Keys.onPressed: (event) => {
        // Enter moves an order on: a held Enter must not move it twice.
        if (event.isAutoRepeat && (event.key === Qt.Key_Enter || event.key === Qt.Key_Return)) {
            event.accepted = true
            return
        }
        const keypad = (event.modifiers & Qt.KeypadModifier) !== 0
        event.accepted = keypad ? keypadKey(event.key) : mainKey(event.key, event.isAutoRepeat)
    }

    // The end of a Backspace stroke (a release that is not an auto-repeat).
    function backSpaceUp() {
        backSpaceCount = backSpaceCount === 1 ? 2 : 0
    }

    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Backspace || event.isAutoRepeat)
            return
        backSpaceUp()
        event.accepted = true
    }
}
