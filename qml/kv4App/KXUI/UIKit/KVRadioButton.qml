import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One row of a single-choice list: a text with a round indicator at one end.
// A click only reports itself; the owner decides what is checked.
RadioButton {
    id: _radio

    property color checkedColor: Theme.colorGreen
    property bool mirror: false
    property color textColor: Theme.colorTextPrimary
    property color uncheckedColor: Theme.colorStrokeLight

    indicator: Rectangle {
        objectName: "radioIndicator"
        implicitWidth: DpiSettings.scaling(18)
        implicitHeight: DpiSettings.scaling(18)
        x: _radio.mirror ? 0 : _radio.width - width
        y: _radio.height / 2 - height / 2
        radius: DpiSettings.scaling(9)
        color: "transparent"
        border.color: _radio.checked ? _radio.checkedColor : _radio.uncheckedColor

        Rectangle {
            objectName: "radioDot"
            width: DpiSettings.scaling(9)
            height: DpiSettings.scaling(9)
            radius: DpiSettings.scaling(5)
            anchors.centerIn: parent
            visible: _radio.checked
            color: _radio.checked ? _radio.checkedColor : _radio.uncheckedColor
        }
    }

    contentItem: Label {
        objectName: "radioText"
        text: _radio.text
        font: _radio.font
        color: _radio.textColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        leftPadding: _radio.mirror ? _radio.indicator.width + _radio.spacing : 0
        rightPadding: _radio.mirror ? 0 : _radio.indicator.width + _radio.spacing
    }

    // Takes the press before the base control, so a click never toggles
    // `checked` and never replaces the owner's binding.
    MouseArea {
        objectName: "radioMouseArea"
        anchors.fill: parent
        z: 1
        cursorShape: Qt.PointingHandCursor
        onClicked: _radio.clicked()
    }
}
