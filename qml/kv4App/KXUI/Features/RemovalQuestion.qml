import QtQuick
import kv4App

// The question asked before local data are removed, wherever the removal is
// offered: its accept button unlocks after five seconds of countdown, and
// one opening gives one confirmation, however often Enter or the button is
// pressed before it has closed.
StatusDialog {
    id: _question

    property int timerCount: 5
    // The object name of the countdown, for the tests of the surface it serves.
    property string countdownName: ""
    property bool _answered: false

    signal confirmed()

    text: qsTr("Удалять данные можно только по рекомендации технической поддержки")
    body: qsTr("Вы уверены что хотите продолжить?")
    acceptText: timerCount !== 0 ? qsTr("Продолжить (%1)").arg(timerCount) : qsTr("Продолжить")
    enableAccept: timerCount === 0

    onOpened: {
        _answered = false
        _countdown.start()
    }
    onClosed: {
        _countdown.stop()
        timerCount = 5
    }
    onAccepted: {
        if (!_answered) {
            _answered = true
            confirmed()
        }
        close()
    }
    onRejected: close()

    Timer {
        id: _countdown
        objectName: _question.countdownName
        interval: 1000
        repeat: true
        onTriggered: {
            if (_question.timerCount !== 0)
                _question.timerCount -= 1
            else
                stop()
        }
    }
}
