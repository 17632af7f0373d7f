import QtQuick
import Qt5Compat.GraphicalEffects
import kv4App

// A white icon that stays legible in both themes: drawn as it is in the dark
// theme and redrawn in the theme's icon colour in the light one.
Item {
    id: _icon

    property alias source: _image.source
    readonly property alias status: _image.status
    property color color: Theme.colorIconPrimary
    readonly property bool isTinted: !Theme.isDark

    Image {
        id: _image
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        antialiasing: true
    }

    ColorOverlay {
        objectName: "iconTint"
        anchors.fill: _image
        source: _image
        color: _icon.color
        visible: _icon.isTinted
    }
}
