import QtQuick
import kv4App

// The panel that closes a dialog or a view: a rounded body under a one-pixel
// line that follows its upper corners.
Item {
    id: _view

    property color color: Theme.colorBackgroundPrimary
    property double radius: DpiSettings.scaling(12)

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(104)

    Rectangle {
        width: _view.width
        height: DpiSettings.scaling(24)
        radius: _view.radius
        color: Theme.colorStrokeDark
    }

    Rectangle {
        y: 1
        width: _view.width
        height: _view.height
        radius: _view.radius
        color: _view.color
    }
}
