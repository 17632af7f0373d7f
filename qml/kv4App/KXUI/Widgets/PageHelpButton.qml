import QtQuick
import kv4App

// The question button of the start pages and the hint it opens above itself:
// hold Backspace to call up the hot keys.
ImageButton {
    id: _button

    size: "xs"
    type: "clear"
    source: "qrc:/icons/question_white.svg"
    onClicked: _help.opened ? _help.close() : _help.open()

    HelpPopup {
        id: _help
        objectName: "pageHelp"
        y: -height - DpiSettings.scaling(8)
    }
}
