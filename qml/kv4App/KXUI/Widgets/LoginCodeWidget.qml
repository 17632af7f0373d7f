import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The code panel of the lock page: four code cells, the error line, the
// on-screen numpad, the busy indicator, and the support and exit buttons.
// It reports a full code as `input`; the page checks it. While `waitText`
// holds the time left of a wait after too many wrong codes (every code is
// then refused), the error line shows the wait.
Rectangle {
    id: _widget

    readonly property alias code: _codeInput.password
    property string errorText: ""
    property string waitText: ""
    // The text under the code: the wait first, else the error.
    readonly property string shownError: waitText !== ""
        ? qsTr("Слишком много неверных кодов. Повторите через %1").arg(waitText)
        : errorText
    readonly property alias codeInput: _codeInput
    // A code being checked, or being shaken away as wrong, takes no digit,
    // from the keys or the numpad: a digit typed meanwhile would send a code.
    readonly property bool takesDigits: !_waiter.visible && !_shake.running

    signal input(string code)
    signal supportClicked()
    signal exitClicked()

    function showWaiter() {
        _waiter.visible = true
    }

    function hideWaiter() {
        _waiter.visible = false
    }

    function clearCode() {
        for (let i = 0; i < 4; ++i)
            _codeInput.popLetter()
    }

    // Marks the code red and shakes it; at the end the code and the error go.
    function errorCode() {
        _codeInput.isError = true
        if (!_shake.running)
            _shake.start()
    }

    // The end of the error animation.
    function endError() {
        _codeInput.reset()
        _codeInput.isError = false
        _widget.errorText = ""
    }

    function disableNumpad() {
        _numpad.enabled = false
    }

    function enableNumpad() {
        _numpad.enabled = true
    }

    function popKeyBoard() {
        _codeInput.popLetter()
    }

    function inputKeyboard(number: int) {
        if (_widget.takesDigits)
            _codeInput.addLetter(String(number))
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Label {
        objectName: "codeTitle"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(48)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: qsTr("Введите код авторизации")
        font.pixelSize: DpiSettings.scaling(16)
        font.bold: true
        color: Theme.colorTextPrimary
    }

    Column {
        id: _column
        y: DpiSettings.scaling(96)
        width: _widget.width
        spacing: DpiSettings.scaling(20)

        KVOTPInput {
            id: _codeInput
            objectName: "codeInput"
            anchors.horizontalCenter: parent.horizontalCenter
            isError: _widget.errorText.trim() !== ""
            transform: Translate {
                id: _shift
            }
            onFilled: _widget.input(password)
        }

        // The line keeps its place while it is empty: the numpad under it
        // never moves as an error or a wait comes and goes, so a quick touch
        // meant for a digit lands on that digit. Room for two lines, as the
        // wait takes.
        Item {
            objectName: "codeErrorPlace"
            width: _column.width
            height: Math.max(DpiSettings.scaling(24), Math.ceil(_errorMetrics.lineSpacing * 2))

            FontMetrics {
                id: _errorMetrics
                font: _errorLabel.font
            }

            Item {
                objectName: "codeError"
                anchors.fill: parent
                visible: _widget.shownError.trim() !== ""

                Label {
                    id: _errorLabel
                    objectName: "codeErrorText"
                    x: DpiSettings.scaling(24)
                    width: parent.width - DpiSettings.scaling(48)
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    text: _widget.shownError
                    font.pixelSize: 16
                    font.bold: true
                    color: Theme.colorRed
                }
            }
        }

        Numpad {
            id: _numpad
            objectName: "codeNumpad"
            anchors.horizontalCenter: parent.horizontalCenter
            enableComma: false
            onNumpadClicked: (num) => _widget.inputKeyboard(num)
            onDeleteClicked: {
                _widget.errorText = ""
                _codeInput.popLetter()
            }
        }

        KVWaiter {
            id: _waiter
            objectName: "codeWaiter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            visible: false
        }
    }

    Column {
        x: DpiSettings.scaling(24)
        y: _widget.height - height - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(12)

        TextButton {
            objectName: "codeSupport"
            width: parent.width
            size: "s"
            type: "stroke"
            beforeIcon: "qrc:/icons/support-blue.svg"
            text: qsTr("Техническая поддержка")
            onClicked: _widget.supportClicked()
        }

        TextButton {
            objectName: "codeExit"
            width: parent.width
            size: "s"
            type: "attention-stroke"
            beforeIcon: "qrc:/icons/logout-red.svg"
            text: qsTr("Выйти из приложения")
            onClicked: _widget.exitClicked()
        }
    }

    SequentialAnimation {
        id: _shake
        objectName: "codeShake"

        SequentialAnimation {
            loops: 4

            NumberAnimation {
                target: _shift
                property: "x"
                to: 10
                duration: 50
            }

            NumberAnimation {
                target: _shift
                property: "x"
                to: 0
                duration: 50
            }
        }

        PauseAnimation {
            duration: 1000
        }

        ScriptAction {
            script: _widget.endError()
        }
    }
}
