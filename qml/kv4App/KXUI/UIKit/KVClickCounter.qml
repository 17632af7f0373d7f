import QtQuick

// A touch area over its parent that turns a run of quick taps into one
// `triggered`: each tap must come less than `maxClickInterval` ms after the one
// before, and the run fires at `clickCountRequired` taps. A longer pause drops
// the count, so the next tap starts a new run.
MouseArea {
    id: _counter

    property int clickCount: 0
    property int clickCountRequired: 5
    property int maxClickInterval: 1000

    signal triggered()

    anchors.fill: parent

    onClicked: {
        _counter.clickCount = _counter.clickCount + 1
        if (_counter.clickCount >= _counter.clickCountRequired) {
            _counter.clickCount = 0
            _pause.stop()
            _counter.triggered()
        }
        _pause.restart()
    }

    Timer {
        id: _pause
        interval: _counter.maxClickInterval
        repeat: false
        running: false
        onTriggered: {
            _counter.clickCount = 0
            stop()
        }
    }
}
