import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The row of boxes of a short code: one box per character, the newest one in
// clear for `maskInterval` ms and every other one masked. It has no keys of its
// own: the holder feeds it through addLetter() and popLetter().
Row {
    id: _input

    property bool isError: false
    property int length: 4
    property int maskInterval: 500
    property string maskSymbol: "•"
    // One entry per character typed: { letter, isNew }.
    property var model: []
    property string password: ""

    signal filled()

    function isFull() {
        return _input.password.length === _input.length
    }

    // A letter offered to a full code is refused and reports nothing: the
    // code is reported once, by the letter that filled it.
    function addLetter(letter) {
        if (_input.isFull())
            return
        const entries = _input.model.map(entry => ({ letter: entry.letter, isNew: false }))
        entries.push({ letter: String(letter), isNew: true })
        _input.password += String(letter)
        _input.model = entries
        if (_input.isFull())
            _input.filled()
    }

    function popLetter() {
        if (_input.password.length === 0)
            return
        _input.password = _input.password.slice(0, -1)
        _input.model = _input.model.slice(0, -1)
    }

    function reset() {
        _input.password = ""
        _input.model = []
    }

    function _mask(index) {
        if (index >= _input.model.length || !_input.model[index].isNew)
            return
        const entries = _input.model.slice()
        entries[index] = { letter: entries[index].letter, isNew: false }
        _input.model = entries
    }

    spacing: DpiSettings.scaling(16)

    Repeater {
        model: _input.length

        delegate: Rectangle {
            id: _box

            required property int index
            readonly property var entry: index < _input.model.length ? _input.model[index] : null
            // The cell the next character goes to, the first one of an empty code included.
            readonly property bool awaitsNext: index === _input.password.length

            objectName: "otpBox" + index
            width: DpiSettings.scaling(42)
            height: DpiSettings.scaling(58)
            radius: DpiSettings.scaling(16)
            color: Theme.colorBackgroundSecondary
            border.color: _input.isError ? Theme.colorRed : Theme.colorBrand
            border.width: _input.isError || awaitsNext ? DpiSettings.scaling(1) : 0

            Label {
                objectName: "otpBoxText"
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.colorTextPrimary
                font.pixelSize: DpiSettings.scaling(24)
                font.bold: true
                text: !_box.entry ? "" : (_box.entry.isNew ? _box.entry.letter : _input.maskSymbol)
            }

            // Masks this box's character once it has been shown in clear long enough.
            Timer {
                interval: _input.maskInterval
                repeat: false
                running: _box.entry !== null && _box.entry.isNew
                onTriggered: _input._mask(_box.index)
            }
        }
    }
}
