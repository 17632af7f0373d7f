import QtQuick
import kv4App

// The blinking text cursor of the kit's input fields: shown at once whenever
// the field wants a cursor, then 600 ms on and 600 ms off until it no longer does.
Rectangle {
    id: _cursor

    required property bool cursorVisible
    property bool isError: false

    width: 1
    height: 12
    color: _cursor.isError ? Theme.colorRed : Theme.colorBrand
    visible: false

    SequentialAnimation {
        id: _blink
        loops: Animation.Infinite
        running: _cursor.cursorVisible
        // A field that gives up its cursor hides it at once, mid-blink too.
        onRunningChanged: {
            if (!running)
                _cursor.visible = false
        }

        PropertyAction { target: _cursor; property: "visible"; value: true }
        PauseAnimation { duration: 600 }
        PropertyAction { target: _cursor; property: "visible"; value: false }
        PauseAnimation { duration: 600 }
    }
}
