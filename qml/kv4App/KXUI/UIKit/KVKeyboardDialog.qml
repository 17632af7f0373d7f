import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import kv4App

// The on-screen typing dialog: edits a copy of the target field's text and
// writes it back on Enter. Escape, a press outside or the hide strip close it
// without writing back.
Popup {
    id: _dialog

    // The field being edited.
    property var textInput: null
    required property var backgroundItem
    property bool isEnabledEffects: true
    readonly property Item keyboardArea: _area

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: DpiSettings.scaling(8)
    modal: false
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function dropFocus() {
        _area.focus = false
        if (textInput)
            textInput.focus = false
    }

    function writeBack() {
        if (textInput)
            textInput.text = _area.text
        dropFocus()
        close()
    }

    onTextInputChanged: {
        _area.text = textInput ? textInput.text : ""
        _area.cursorVisible = true
        _area.cursorPosition = _area.text.length
    }

    background: Rectangle {
        color: "#AA000000"
    }

    contentItem: Item {
        // A press beside the editing area closes without writing back.
        MouseArea {
            anchors.fill: parent
            onClicked: {
                _dialog.dropFocus()
                _dialog.close()
            }
        }

        TextArea {
            id: _area
            objectName: "keyboard.area"
            width: parent.width
            height: DpiSettings.scaling(120)
            wrapMode: TextEdit.Wrap
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(16)
            background: Rectangle {
                color: Theme.colorBackgroundPrimary
                radius: DpiSettings.scaling(12)
            }
            Keys.onReturnPressed: _dialog.writeBack()
            Keys.onEnterPressed: _dialog.writeBack()
        }
    }
}
