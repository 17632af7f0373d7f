pragma Singleton
import QtQuick

// The one clock of the order board: every card and item line binds its
// elapsed time to `now`, so the whole board advances once a second from a
// single timer however many cards there are.
QtObject {
    id: _root

    // Milliseconds since the epoch, moved on once a second.
    property double now: Date.now()

    // Brings `now` to this moment: a card or line that appears between two
    // ticks shows its time as of now, not as of the last tick.
    function refresh() {
        _root.now = Date.now()
    }

    readonly property Timer _timer: Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: _root.now = Date.now()
    }
}
