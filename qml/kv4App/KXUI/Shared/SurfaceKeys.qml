import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The key receiver of one surface: the hot keys, live only while `surface` is
// on top of the key owner's stack. A popup given as `surface` is put on the
// stack as it starts to show and taken off as it starts to hide; null stands
// for the pages, which own the keys while no surface is open. 0 locks the
// terminal from any surface but one that takes it as a digit.
HotKeys {
    id: _keys

    property var surface: null
    // False where 0 is typed (a code): the surface then handles it itself.
    property bool zeroLocks: true

    enabled: KeyOwner.top === _keys.surface

    onKeyZeroPressed: {
        if (_keys.surface && _keys.zeroLocks)
            KeyOwner.lock()
    }

    Connections {
        target: _keys.surface
        ignoreUnknownSignals: true
        function onAboutToShow() { KeyOwner.push(_keys.surface, _keys) }
        function onOpened() { KeyOwner.giveKeys() }
        function onAboutToHide() { KeyOwner.pop(_keys.surface) }
    }

    Component.onDestruction: {
        if (_keys.surface)
            KeyOwner.pop(_keys.surface)
    }
}
