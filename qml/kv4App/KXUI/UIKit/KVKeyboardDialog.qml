import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import kv4App

// The on-screen typing dialog: edits a copy of the target field's text with
// the on-screen keyboard, or the numpad for a digits-only field, and writes it
// back on Enter, the on-screen one or the physical key. A tap above the editing column or on the
// hide-keyboard strip closes it without writing back, dropping the focus of
// both; Escape only closes it. The copy survives between openings for the
// same field and is reloaded when the target changes.
Dialog {
    id: _dialog

    required property var backgroundItem
    property bool isEnabledEffects: true
    readonly property var keyboardArea: _editor.textArea
    // The field being edited.
    property var textInput: null

    // The field whose text the area holds; a new assignment of the same field keeps the edit.
    property var _loadedInput: null
    readonly property int _hints: _dialog.textInput ? _dialog.textInput.inputMethodHints : Qt.ImhNone
    // The numpad serves digit-only fields; every other field gets the letters.
    readonly property bool numpadShown: _dialog._hints === Qt.ImhDigitsOnly
    readonly property bool capsEnabled: _dialog._hints !== Qt.ImhUppercaseOnly
                                        && _dialog._hints !== Qt.ImhLowercaseOnly
    readonly property bool capsLocked: _dialog._hints === Qt.ImhUppercaseOnly
    readonly property var _area: _editor.textArea
    // A field that hides what is typed into it keeps it hidden here too.
    readonly property bool _secret: !!_dialog.textInput && _dialog.textInput.echoMode !== undefined
                                    && _dialog.textInput.echoMode !== TextInput.Normal

    function _dropFocus() {
        _dialog._area.focus = false
        if (_dialog.textInput)
            _dialog.textInput.focus = false
        _dialog.close()
    }

    function _enter() {
        if (_dialog.textInput)
            _dialog.textInput.text = _dialog._area.text
        _dialog._dropFocus()
    }

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: DpiSettings.scaling(8)
    dim: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // While it shows, its editing area holds the keys.
    onAboutToShow: KeyOwner.push(_dialog, _dialog._area)
    onOpened: KeyOwner.giveKeys()
    onAboutToHide: KeyOwner.pop(_dialog)
    Component.onDestruction: KeyOwner.pop(_dialog)

    onTextInputChanged: {
        if (_dialog.textInput === _dialog._loadedInput)
            return
        _dialog._loadedInput = _dialog.textInput
        _dialog._area.text = _dialog.textInput ? _dialog.textInput.text : ""
        _dialog._area.cursorVisible = true
        _dialog._area.cursorPosition = _dialog._area.text.length
    }

    background: Item {}

    T.Overlay.modeless: Rectangle {
        color: "#AA000000"

        FastBlur {
            objectName: "keyboardBlur"
            anchors.fill: parent
            z: -1
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
            enabled: _dialog.isEnabledEffects
            visible: _dialog.isEnabledEffects
        }
    }

    contentItem: Item {
        id: _content

        // A tap above the editing column puts the keyboard away.
        MouseArea {
            objectName: "keyboardDismissArea"
            width: _content.width
            height: _content.height - _column.height
            onClicked: _dialog._dropFocus()
        }

        // Over a hidden field's text: one dot per character in its place.
        Text {
            objectName: "keyboardMask"
            visible: _dialog._secret
            x: _column.x + _editor.x + _dialog._area.x + _dialog._area.leftPadding
            y: _column.y + _editor.y + _dialog._area.y + _dialog._area.topPadding
            z: 1
            width: _dialog._area.width - _dialog._area.leftPadding - _dialog._area.rightPadding
            text: "\u2022".repeat(_dialog._area.text.length)
            wrapMode: Text.WrapAnywhere
            font: _dialog._area.font
            color: Theme.colorTextSecondary
        }

        Column {
            id: _column
            objectName: "keyboardColumn"
            width: _content.width
            y: _content.height - height

            KVTextArea {
                id: _editor
                objectName: "keyboardEditor"
                width: _column.width
                areaTextColor: _dialog._secret ? "transparent" : Theme.colorTextSecondary

                // The area keeps its long-standing object name, and the
                // physical Enter finishes the edit like the on-screen one.
                Component.onCompleted: {
                    _dialog._area.objectName = "keyboard.area"
                    _dialog._area.Keys.returnPressed.connect(_dialog._enter)
                    _dialog._area.Keys.enterPressed.connect(_dialog._enter)
                }
            }

            Item {
                width: _column.width
                height: DpiSettings.scaling(20)
            }

            KVVirtualKeyboard {
                id: _keyboard
                objectName: "keyboardKeys"
                visible: !_dialog.numpadShown
                textInput: _dialog._area
                cursorPosition: _dialog._area.cursorPosition
                enableCaps: _dialog.capsEnabled
                onEnterClicked: _dialog._enter()
            }

            // An upper-case field locks the capitals for as long as it is the
            // target; the state the user left comes back with the next field.
            Binding {
                target: _keyboard
                property: "isForeveUpper"
                value: true
                when: _dialog.capsLocked
            }

            KVVirtualNumpad {
                objectName: "keyboardNumpad"
                visible: _dialog.numpadShown
                textInput: _dialog._area
                cursorPosition: _dialog._area.cursorPosition
                onEnterClicked: _dialog._enter()
            }

            Item {
                objectName: "hideKeyboardBar"
                width: _column.width
                height: DpiSettings.scaling(37)

                // The white icon of the light theme takes the theme's icon colour.
                KVIcon {
                    objectName: "hideKeyboardImage"
                    x: DpiSettings.scaling(20)
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    source: Theme.isDark ? "qrc:/icons/hide-keyboard-grey.svg"
                                         : "qrc:/icons/hide-keyboard-white.svg"

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _dialog._dropFocus()
                    }
                }
            }
        }
    }
}
