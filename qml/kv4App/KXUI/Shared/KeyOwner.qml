pragma Singleton
import QtQuick

// The one owner of the keys: a stack of the surfaces open over the pages (a
// menu, a dialog, a notice). The top one holds the keys, through the item it
// named as its receiver; with none open, the receiver of the pages does. A
// receiver that is not on top is disabled (see SurfaceKeys), so it can take
// no key even when something else handed it the focus.
QtObject {
    id: _owner

    // Entries {surface, receiver}, bottom first.
    property var _entries: []
    // Where the keys go while no surface is open: the pages' receiver.
    property Item pageReceiver: null

    readonly property var top: _entries.length > 0 ? _entries[_entries.length - 1].surface : null
    // For bindings. Code that acts on the receiver reads currentReceiver():
    // a handler of pageReceiverChanged can run before this binding has
    // followed, and would hand the keys to the receiver of the page that left.
    readonly property Item receiver: currentReceiver()
    readonly property int depth: _entries.length

    // Raised for the lock key pressed on any surface; the window locks.
    signal lockRequested()

    function _indexOf(surface: var): int {
        for (let i = 0; i < _entries.length; ++i) {
            if (_entries[i].surface === surface)
                return i
        }
        return -1
    }

    // `surface` comes on top (again, if it was open below); its keys go to `receiver`.
    function push(surface: var, receiver: Item) {
        const entries = _entries.filter(function (entry) { return entry.surface !== surface })
        entries.push({ "surface": surface, "receiver": receiver })
        _entries = entries
        giveKeys()
    }

    // `surface` leaves the stack wherever it stands; nothing when it is not on it.
    function pop(surface: var) {
        if (_indexOf(surface) === -1)
            return
        _entries = _entries.filter(function (entry) { return entry.surface !== surface })
        giveKeys()
    }

    // Closes every surface, the top one first, and hands the keys to the pages.
    function clear() {
        const open = _entries.slice().reverse()
        _entries = []
        for (const entry of open) {
            if (entry.surface && typeof entry.surface.close === "function")
                entry.surface.close()
        }
        giveKeys()
    }

    // The open surfaces, bottom first.
    function surfaces(): var {
        return _entries.map(function (entry) { return entry.surface })
    }

    function isOpen(surface: var): bool {
        return _indexOf(surface) !== -1
    }

    // The receiver of the surface on top, or the pages' one, as it is now.
    function currentReceiver(): Item {
        return _entries.length > 0 ? _entries[_entries.length - 1].receiver : pageReceiver
    }

    // The top's receiver takes the active focus.
    function giveKeys() {
        const receiver = currentReceiver()
        if (receiver)
            receiver.forceActiveFocus()
    }

    function lock() {
        lockRequested()
    }
}
