import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// The kit's push button: an optional icon, a text and an optional second icon
// centred on a rounded background. `size` and `type` pick its look.
Rectangle {
    id: _button

    property string afterIcon: ""
    property string afterText: ""
    property string beforeIcon: ""
    readonly property real contentWidth: 2 * margin + _itemsRow.width
    property color disabledBorderColor: "#717171"
    property color disabledColor: Theme.colorBackgroundAdditive
    property color disabledTextColor: Theme.colorTextDisable
    property color enabledBorderColor: Theme.colorBrand
    property color enabledColor: Theme.colorBrand
    property color enabledTextColor: Theme.colorTextButton
    property string fontFamily: "Onest"
    property int fontWeight: 700
    property int iconSize: DpiSettings.scaling(24)
    property int margin: DpiSettings.scaling(24)
    property int pixelSize: DpiSettings.scaling(18)
    property color pressedColor: Theme.colorBrandDark
    property color pressedTextColor: Theme.colorTextButton
    property alias size: _size.state
    property int spacing: DpiSettings.scaling(12)
    property string text: "Button"
    property alias type: _type.state

    readonly property bool _pressedInside: _mouseArea.containsPress
    readonly property color _textColor: !enabled ? disabledTextColor
                                                 : (_pressedInside ? pressedTextColor : enabledTextColor)

    signal clicked()

    width: contentWidth
    radius: DpiSettings.scaling(12)
    border.width: 0
    border.color: enabled ? enabledBorderColor : disabledBorderColor
    color: !enabled ? disabledColor : (_pressedInside ? pressedColor : enabledColor)
    activeFocusOnTab: true

    // A disabled button is filled like the panel it lies on in the light
    // theme: a thin edge keeps it in sight.
    Rectangle {
        objectName: "disabledEdge"
        anchors.fill: parent
        radius: _button.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.colorStrokeLight
        visible: !_button.enabled && !Theme.isDark && _button.disabledColor.a > 0 && _button.border.width === 0
    }

    Row {
        id: _itemsRow
        x: (_button.width - width) / 2
        y: (_button.height - height) / 2
        spacing: _button.spacing

        Item {
            id: _leftImageItem
            width: _button.iconSize
            height: _button.iconSize
            y: (_itemsRow.height - _button.iconSize) / 2
            visible: _button.beforeIcon !== ""

            Image {
                id: _leftIcon
                anchors.fill: parent
                source: _button.beforeIcon
                fillMode: Image.PreserveAspectFit
            }
            ColorOverlay {
                anchors.fill: _leftIcon
                source: _leftIcon
                color: _button._textColor
            }
        }

        Label {
            id: _buttonText
            objectName: "buttonTextLabel"
            text: _button.text
            color: _button._textColor
            font.family: _button.fontFamily
            font.pixelSize: _button.pixelSize
            font.weight: _button.fontWeight
        }

        Item {
            id: _rightImageItem
            width: _button.iconSize
            height: _button.iconSize
            y: (_itemsRow.height - _button.iconSize) / 2
            visible: _button.afterIcon !== ""

            Image {
                id: _rightIcon
                anchors.fill: parent
                source: _button.afterIcon
                fillMode: Image.PreserveAspectFit
            }
            ColorOverlay {
                anchors.fill: _rightIcon
                source: _rightIcon
                color: _button._textColor
            }
        }
    }

    Label {
        objectName: "afterTextLabel"
        x: _button.width - width - DpiSettings.scaling(16)
        height: _button.height
        text: _button.afterText
        color: Theme.colorTextPrimary
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Medium
    }

    MouseArea {
        id: _mouseArea
        objectName: "buttonMouseArea"
        width: _button.width
        height: _button.height
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            _button.forceActiveFocus()
            _button.clicked()
        }
    }

    StateGroup {
        id: _type
        state: "primary"
        states: [
            State {
                name: "primary"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorBrand
                    pressedColor: Theme.colorBrandDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "secondary"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorGreen
                    pressedColor: Theme.colorGreenDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "ghost"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorBackgroundSecondary
                    pressedColor: Theme.colorBrand
                    disabledColor: "#EBEDF4"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorBrand
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "stroke"
                PropertyChanges {
                    target: _button
                    enabledColor: "transparent"
                    pressedColor: Theme.colorBrand
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorBackgroundAdditive
                    border.width: 1
                    enabledBorderColor: Theme.colorBrand
                    disabledBorderColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "clear-white"
                PropertyChanges {
                    target: _button
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorTextSecondary
                    pressedTextColor: Theme.colorTextSecondary
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "clear"
                PropertyChanges {
                    target: _button
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorBrandDark
                    disabledTextColor: "#404040"
                }
            },
            State {
                name: "attention"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorRed
                    pressedColor: Theme.colorRedDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    enabledBorderColor: "transparent"
                    disabledBorderColor: "transparent"
                }
            },
            State {
                name: "warning"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorOrange
                    pressedColor: Theme.colorOrangeDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    enabledBorderColor: "transparent"
                    disabledBorderColor: "transparent"
                }
            },
            State {
                name: "attention-stroke"
                PropertyChanges {
                    target: _button
                    enabledColor: "transparent"
                    pressedColor: Theme.colorRed
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorRed
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    border.width: 1
                    enabledBorderColor: Theme.colorRed
                    disabledBorderColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "system"
                PropertyChanges {
                    target: _button
                    enabledColor: Theme.colorBackgroundAdditive
                    pressedColor: Theme.colorBackgroundAdditive
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            }
        ]
    }

    StateGroup {
        id: _size
        state: "l"
        states: [
            State {
                name: "l"
                PropertyChanges {
                    target: _button
                    height: DpiSettings.scaling(56)
                    iconSize: DpiSettings.scaling(24)
                    margin: DpiSettings.scaling(24)
                    pixelSize: DpiSettings.scaling(18)
                    spacing: DpiSettings.scaling(12)
                }
            },
            State {
                name: "m"
                PropertyChanges {
                    target: _button
                    height: DpiSettings.scaling(48)
                    iconSize: DpiSettings.scaling(20)
                    margin: DpiSettings.scaling(20)
                    pixelSize: DpiSettings.scaling(16)
                    spacing: DpiSettings.scaling(12)
                }
            },
            State {
                name: "s"
                PropertyChanges {
                    target: _button
                    height: DpiSettings.scaling(40)
                    iconSize: DpiSettings.scaling(18)
                    margin: DpiSettings.scaling(16)
                    pixelSize: DpiSettings.scaling(14)
                    spacing: DpiSettings.scaling(8)
                }
            },
            State {
                name: "xs"
                PropertyChanges {
                    target: _button
                    height: DpiSettings.scaling(32)
                    iconSize: DpiSettings.scaling(16)
                    margin: DpiSettings.scaling(12)
                    pixelSize: DpiSettings.scaling(12)
                    spacing: DpiSettings.scaling(8)
                }
            }
        ]
    }
}
