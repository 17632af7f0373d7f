import QtQuick

// A touch area over its parent that reports a run of quick taps: `triggered`
// at the required tap when each came within the interval of the one before.
MouseArea {
    id: _counter

    property int clickCountRequired: 5
    property int maxClickInterval: 1000
    property int _count: 0
    property real _lastTap: 0

    signal triggered()

    anchors.fill: parent

    onClicked: {
        const now = Date.now()
        _count = now - _lastTap <= maxClickInterval ? _count + 1 : 1
        _lastTap = now
        if (_count < clickCountRequired)
            return
        _count = 0
        triggered()
    }
}
