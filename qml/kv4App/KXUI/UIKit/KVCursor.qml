import QtQuick
import kv4App

// The blinking text cursor of the kit's single-line field: brand coloured,
// red in the error state.
Rectangle {
    id: _cursor

    required property bool cursorVisible
    property bool isError: false

    width: 1
    height: 12
    color: isError ? Theme.colorRed : Theme.colorBrand
    visible: cursorVisible

    SequentialAnimation {
        running: _cursor.cursorVisible
        loops: Animation.Infinite
        PropertyAction { target: _cursor; property: "visible"; value: true }
        PauseAnimation { duration: 600 }
        PropertyAction { target: _cursor; property: "visible"; value: false }
        PauseAnimation { duration: 600 }
        onStopped: _cursor.visible = false
    }
}
