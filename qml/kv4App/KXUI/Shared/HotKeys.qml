import QtQuick

// The keyboard receiver of the window: turns keys of the numeric keypad and
// of the main keyboard into named signals while it holds the active focus.
// What a key does is decided by whoever listens.
Item {
    id: _hotKeys

    // A Backspace held this long (ms) switches the hint mode, on or off by
    // turns; a shorter stroke is a short Backspace only.
    property int holdTime: 500
    // The hint mode as the holds left it; the window sets it false when it
    // ends the mode itself.
    property bool hintsOn: false
    // True from the first press of a Backspace stroke to its end.
    readonly property bool backSpaceHeld: _stroke.held

    QtObject {
        id: _stroke
        property bool held: false
        // The stroke started on text a field edits: it neither closes nor
        // switches anything.
        property bool edits: false
        property bool switched: false
        property double pressedAt: 0
    }

    // The hold: runs from the first press for what is left of `holdTime`.
    Timer {
        id: _holdTimer
        onTriggered: _hotKeys.switchHints()
    }

    // A release ends the stroke only when no press follows at once: a held
    // key's repeats may come as release and press pairs the platform did not
    // mark as repeats.
    Timer {
        id: _releaseTimer
        interval: 60
        onTriggered: _hotKeys.endStroke()
    }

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

    // The rest of a stroke goes elsewhere once the keys do: it ends here.
    onActiveFocusChanged: {
        if (!activeFocus)
            endStroke()
    }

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
        case Qt.Key_Backspace: backSpaceDown(isAutoRepeat, false); return true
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

    function switchHints() {
        if (!_stroke.held || _stroke.edits || _stroke.switched)
            return
        _stroke.switched = true
        hintsOn = !hintsOn
        if (hintsOn)
            backSpacePressed()
        else
            backSpaceReleased()
    }

    function endStroke() {
        _holdTimer.stop()
        _releaseTimer.stop()
        _stroke.held = false
    }

    function startHoldTimer() {
        _holdTimer.interval = Math.max(1, holdTime - (Date.now() - _stroke.pressedAt))
        _holdTimer.restart()
    }

    // A press of Backspace. The first press of a stroke is a short Backspace
    // (unless `edits`: the stroke starts on text a field deletes) and starts
    // the hold. A press that follows a release at once goes on with the
    // stroke. A repeat with no stroke under way is a key held over from
    // elsewhere and does nothing. Returns false when the stroke is a field's
    // edit, which the field then takes.
    function backSpaceDown(isAutoRepeat: bool, edits: bool): bool {
        if (_releaseTimer.running) {
            _releaseTimer.stop()
            if (!_stroke.switched)
                startHoldTimer()
        } else if (!_stroke.held && !isAutoRepeat) {
            _stroke.held = true
            _stroke.edits = edits === true
            _stroke.switched = false
            _stroke.pressedAt = Date.now()
            startHoldTimer()
            if (!_stroke.edits)
                backSpaceToClosePressed()
        }
        return !(_stroke.held && _stroke.edits)
    }

    // A release of Backspace: a repeat's release is part of the hold.
    function backSpaceUp(isAutoRepeat: bool) {
        if (isAutoRepeat || !_stroke.held)
            return
        _holdTimer.stop()
        _releaseTimer.restart()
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

    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Backspace || (event.modifiers & Qt.KeypadModifier) !== 0)
            return
        backSpaceUp(event.isAutoRepeat)
        event.accepted = true
    }
}
