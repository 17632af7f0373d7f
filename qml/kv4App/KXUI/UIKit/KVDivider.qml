import QtQuick
import kv4App

// A one-pixel horizontal line, kept in the middle of the item however high it is.
Item {
    id: _divider

    property color color: Theme.colorStrokeDark

    height: 1

    Rectangle {
        objectName: "dividerLine"
        y: (_divider.height - 1) / 2
        width: _divider.width
        height: 1
        color: _divider.color
    }
}
