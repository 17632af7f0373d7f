import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The kit's multi-line text box: an optional caption above a rounded area of
// fixed height in which the text wraps.
Column {
    id: _root

    property color areaColor: Theme.colorBackgroundSecondary
    property double areaHeight: DpiSettings.scaling(232)
    property color areaTextColor: Theme.colorTextSecondary
    property alias headerLabel: _headerLabel
    property string headerText: ""
    property color headerTextColor: Theme.colorTextSecondary
    property string placeholderText: ""
    property alias text: _textArea.text
    property alias textArea: _textArea

    function clearArea() {
        _textArea.clear()
    }

    width: DpiSettings.scaling(289)
    spacing: 0

    Label {
        id: _headerLabel
        objectName: "textAreaHeader"
        property int isEmpty: _root.headerText.trim() === "" ? 1 : 0
        width: _root.width
        height: isEmpty === 1 ? 0 : DpiSettings.scaling(24)
        text: _root.headerText
        color: _root.headerTextColor
        font.pixelSize: DpiSettings.scaling(16)
        elide: Text.ElideMiddle
        verticalAlignment: Text.AlignVCenter
    }

    TextArea {
        id: _textArea
        objectName: "textAreaField"
        property color selectionColorRGB: Theme.colorBrand
        width: _root.width
        height: _root.areaHeight
        font.pixelSize: DpiSettings.scaling(14)
        wrapMode: TextEdit.Wrap
        color: _root.areaTextColor
        placeholderText: _root.placeholderText
        placeholderTextColor: Theme.colorTextSecondary
        selectedTextColor: Theme.colorTextPrimary
        selectionColor: Qt.rgba(selectionColorRGB.r, selectionColorRGB.g, selectionColorRGB.b, 0.2)
        background: Rectangle {
            objectName: "textAreaBackground"
            color: _root.areaColor
            radius: DpiSettings.scaling(12)
            border.width: 0
        }
    }
}
