import QtQuick
import Qt5Compat.GraphicalEffects
import kv4App

// The kit's square icon button. `size` picks its size and icon size, `type`
// its colours; in the light theme the icon is drawn in the theme's icon colour.
Rectangle {
    id: _button

    required property string source
    property alias size: _size.state
    property alias type: _type.state
    property color enabledColor: Theme.colorBackgroundBasic
    property color pressedColor: Theme.colorBackgroundMain
    property color disabledColor: Theme.colorBackgroundBasic
    property bool coloredImage: false
    property color colorImage: Theme.colorBrand
    property double imageWidth: 0
    property double imageHeight: 0
    property int points: 0
    property color pointsColor: Theme.colorRed
    property string pointsType: "dot"

    readonly property bool _pressedInside: _mouseArea.containsPress

    signal clicked(var mouse)

    width: DpiSettings.scaling(48)
    height: DpiSettings.scaling(48)
    radius: DpiSettings.scaling(8)
    color: !enabled ? disabledColor : (_pressedInside ? pressedColor : enabledColor)

    Item {
        id: _imageArea
        objectName: "imageArea"
        width: _button.imageWidth
        height: _button.imageHeight
        x: _button.width / 2 - width / 2
        y: _button.height / 2 - height / 2

        Image {
            id: _icon
            objectName: "buttonIcon"
            anchors.fill: parent
            source: _button.source
            antialiasing: true
            mipmap: true
            autoTransform: true

            KVNotifyDot {
                objectName: "buttonNotifyDot"
                x: _icon.width - 7
                y: -2
                z: 50
                color: _button.pointsColor
                points: _button.points
                type: _button.pointsType
            }
        }

        // The press tint, drawn over the icon while a press is held inside.
        ColorOverlay {
            objectName: "pressTint"
            anchors.fill: _icon
            source: _icon
            color: _button.colorImage
            visible: _button.coloredImage && _button._pressedInside
            enabled: visible
        }

        // The light theme redraws the icon in the theme's icon colour, or
        // fainter while the button is disabled.
        ColorOverlay {
            objectName: "themeTint"
            anchors.fill: parent
            source: _icon
            color: _button.enabled ? Theme.colorIconPrimary : Theme.colorTextDisable
            visible: !Theme.isDark
        }
    }

    // A disabled button keeps an edge in the light theme, where its fill is
    // that of the panel under it.
    Rectangle {
        objectName: "disabledEdge"
        anchors.fill: parent
        radius: _button.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.colorStrokeLight
        visible: !_button.enabled && !Theme.isDark && _button.disabledColor.a > 0
    }

    MouseArea {
        id: _mouseArea
        objectName: "buttonMouseArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => _button.clicked(mouse)
    }

    StateGroup {
        id: _size
        state: "m"
        states: [
            State {
                name: "xl"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(64)
                    height: DpiSettings.scaling(64)
                    imageWidth: DpiSettings.scaling(24)
                    imageHeight: DpiSettings.scaling(24)
                }
            },
            State {
                name: "l"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(56)
                    height: DpiSettings.scaling(56)
                    imageWidth: DpiSettings.scaling(24)
                    imageHeight: DpiSettings.scaling(24)
                }
            },
            State {
                name: "m"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(48)
                    height: DpiSettings.scaling(48)
                }
            },
            State {
                name: "s"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(40)
                    height: DpiSettings.scaling(40)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            },
            State {
                name: "xs"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(32)
                    height: DpiSettings.scaling(32)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            },
            State {
                name: "xxs"
                PropertyChanges {
                    target: _button
                    width: DpiSettings.scaling(20)
                    height: DpiSettings.scaling(20)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            }
        ]
    }

    StateGroup {
        id: _type
        states: [
            State {
                name: "primary"
                PropertyChanges {
                    target: _button
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledColor: Theme.colorBackgroundPrimary
                    pressedColor: Theme.colorBackgroundSecondary
                }
            },
            State {
                name: "primary-blue"
                PropertyChanges {
                    target: _button
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledColor: Theme.colorBrand
                    pressedColor: Theme.colorBrandDark
                }
            },
            State {
                name: "clear"
                PropertyChanges {
                    target: _button
                    disabledColor: "transparent"
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                }
            },
            State {
                name: "stroke-blue"
                PropertyChanges {
                    target: _button
                    disabledColor: "transparent"
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    colorImage: Theme.colorBrand
                    coloredImage: true
                }
            }
        ]
    }
}
