import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// The kit's single-line text field: a caption, an optional icon or component
// at the field's left end, an optional icon or short text at its right end,
// and an error state that frames the field in red with a message under it.
Column {
    id: _root

    property string afterIcon: ""
    property string afterText: ""
    property color backgroundColor: Theme.colorBackgroundBasic
    property var beforeComponent: _beforeIconComponent
    property string beforeIcon: ""
    property alias echoMode: _textField.echoMode
    property double fieldHeight: DpiSettings.scaling(56)
    property double fieldRadius: DpiSettings.scaling(8)
    property string footerText: ""
    property alias headerLabel: _headerLabel
    property string headerText: ""
    property color headerTextColor: Theme.colorTextSecondary
    property string inputMask: ""
    readonly property bool isEmpty: _textField.text.trim() === ""
    property bool isError: false
    property string placeholderText: ""
    property alias text: _textField.text
    property alias textField: _textField

    signal editingFinished()
    signal beforeIconClicked()
    signal afterIconClicked()
    // A key reaching the field before the field edits by it; a handler that
    // accepts the event keeps it from the field.
    signal keyPressed(var event)
    signal keyReleased(var event)

    function reset() {
        _textField.clear()
    }

    function close() {
        reset()
        _textField.focus = false
    }

    width: DpiSettings.scaling(289)
    spacing: DpiSettings.scaling(4)

    Label {
        id: _headerLabel
        objectName: "textInputHeader"
        readonly property bool isEmpty: _root.headerText.trim() === ""
        width: _root.width
        height: isEmpty ? 0 : DpiSettings.scaling(24)
        text: _root.headerText
        color: _root.headerTextColor
        font.pixelSize: DpiSettings.scaling(14)
        elide: Text.ElideMiddle
        verticalAlignment: Text.AlignVCenter
    }

    TextField {
        id: _textField
        objectName: "textInputField"
        property color selectionColorRGB: Theme.colorBrand
        width: _root.width
        height: _root.fieldHeight
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        color: Theme.colorTextPrimary
        placeholderTextColor: Theme.colorTextPrimary
        selectedTextColor: Theme.colorTextPrimary
        selectionColor: Qt.rgba(selectionColorRGB.r, selectionColorRGB.g, selectionColorRGB.b, 0.2)
        leftPadding: _root.beforeIcon !== "" ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        rightPadding: (_root.afterIcon !== "" || _root.afterText !== "") ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        inputMask: _root.inputMask
        placeholderText: _root.placeholderText
        Keys.onPressed: (event) => _root.keyPressed(event)
        Keys.onReleased: (event) => _root.keyReleased(event)

        // Any change of the text ends the error state.
        onTextChanged: _root.isError = false
        onEditingFinished: _root.editingFinished()
        // The field passes Return and Enter on after `editingFinished`, so
        // key handlers attached to the component receive them.

        background: Rectangle {
            objectName: "textInputBackground"
            width: _root.width
            color: _root.backgroundColor
            radius: _root.fieldRadius
            border.color: _root.isError ? Theme.colorRed : Theme.colorBrand
            border.width: (_root.isError || _textField.activeFocus) ? 1 : 0
        }

        cursorDelegate: KVCursor {
            objectName: "textInputCursor"
            cursorVisible: _textField.cursorVisible
            isError: _root.isError
        }

        Loader {
            id: _beforeLoader
            objectName: "textInputBefore"
            x: DpiSettings.scaling(12)
            y: (_textField.height - height) / 2
            sourceComponent: {
                if (_root.beforeComponent === _beforeIconComponent)
                    return _root.beforeIcon !== "" ? _beforeIconComponent : null
                return _root.beforeComponent
            }
        }

        Loader {
            id: _afterLoader
            objectName: "textInputAfter"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            x: _root.width - DpiSettings.scaling(20) - DpiSettings.scaling(12)
            y: (_textField.height - height) / 2
            sourceComponent: _root.afterText !== "" ? _afterLabelComponent : _afterIconComponent
        }
    }

    Label {
        objectName: "textInputFooter"
        width: _root.width
        height: _root.isError ? DpiSettings.scaling(16) : 0
        visible: _root.footerText !== ""
        text: _root.footerText
        color: Theme.colorRed
        font.pixelSize: DpiSettings.scaling(12)
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    Component {
        id: _beforeIconComponent

        Item {
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)

            Image {
                id: _iconBefore
                objectName: "textInputBeforeIcon"
                anchors.fill: parent
                source: _root.beforeIcon
            }

            MouseArea {
                anchors.fill: _iconBefore
                cursorShape: Qt.PointingHandCursor
                onClicked: _root.beforeIconClicked()
            }

            ColorOverlay {
                objectName: "textInputBeforeTint"
                width: DpiSettings.scaling(20)
                height: DpiSettings.scaling(20)
                source: _iconBefore
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: _afterIconComponent

        Item {
            id: _afterItem

            Image {
                id: _iconAfter
                objectName: "textInputAfterIcon"
                source: _root.afterIcon
            }

            MouseArea {
                anchors.fill: _iconAfter
                cursorShape: Qt.PointingHandCursor
                onClicked: _root.afterIconClicked()
            }

            ColorOverlay {
                objectName: "textInputAfterTint"
                width: _afterItem.width
                height: _afterItem.height
                source: _iconAfter
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: _afterLabelComponent

        Label {
            objectName: "textInputAfterText"
            text: _root.afterText
            color: Theme.colorTextPrimary
        }
    }
}
