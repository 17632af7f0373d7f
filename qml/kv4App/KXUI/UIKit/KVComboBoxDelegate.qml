import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One row of the combo box's open list: green when it is the current entry,
// the brand colour at half strength while hovered, else the popup's fill.
ItemDelegate {
    id: _delegate

    required property int index
    property bool isCurrentIndex: false
    required property var model
    required property var modelData
    property color popupColor: Theme.colorBackgroundBasic

    height: DpiSettings.scaling(48)
    width: ListView.view ? ListView.view.width : implicitWidth

    background: Rectangle {
        objectName: "delegateBackground"
        width: _delegate.width
        height: _delegate.height
        color: _delegate.isCurrentIndex ? Theme.colorGreen
                                        : (_hover.hovered ? Theme.colorBrand : _delegate.popupColor)
        opacity: _hover.hovered && !_delegate.isCurrentIndex ? 0.5 : 1
    }

    contentItem: Label {
        objectName: "delegateText"
        x: DpiSettings.scaling(16)
        width: _delegate.width
        height: _delegate.height
        text: _delegate.text
        color: Theme.colorTextPrimary
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
    }

    HoverHandler {
        id: _hover
        cursorShape: Qt.PointingHandCursor
    }
}
