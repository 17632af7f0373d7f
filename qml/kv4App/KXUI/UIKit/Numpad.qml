import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import kv4App

// A touch keypad for short numeric codes. It keeps no value: each key only
// reports itself and the screen that holds the keypad decides what it does.
GridLayout {
    id: _numpad

    property bool enableComma: true
    property bool enableDeleted: true

    signal numpadClicked(int num)
    signal commaClicked()
    signal deleteClicked()

    columns: 3
    rows: 4
    columnSpacing: DpiSettings.scaling(24)
    rowSpacing: DpiSettings.scaling(24)
    clip: true

    component Ring: Rectangle {
        property bool pressed: false
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: pressed ? Theme.colorBrand : Theme.colorTextSecondary
    }

    Repeater {
        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]

        Ring {
            id: _digit
            required property string modelData
            objectName: "numpadKey_" + modelData
            Layout.preferredWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            width: DpiSettings.scaling(64)
            height: DpiSettings.scaling(64)
            pressed: _digitArea.pressed
            color: pressed ? Theme.colorBrand : "transparent"

            Behavior on color {
                ColorAnimation { duration: 100; easing.type: Easing.Linear }
            }

            Label {
                objectName: "numpadLabel"
                anchors.centerIn: parent
                text: _digit.modelData
                font.pixelSize: DpiSettings.scaling(24)
                color: _digit.pressed ? Theme.colorTextButton : Theme.colorTextPrimary
            }

            MouseArea {
                id: _digitArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _numpad.numpadClicked(parseInt(_digit.modelData))
            }
        }
    }

    Item {
        objectName: "numpadKey_comma"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)

        Label {
            id: _commaLabel
            objectName: "numpadLabel"
            anchors.fill: parent
            visible: _numpad.enableComma
            text: ","
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            background: Ring {
                objectName: "numpadRing"
                width: DpiSettings.scaling(64)
                height: DpiSettings.scaling(64)
                pressed: _commaArea.pressed
            }

            MouseArea {
                id: _commaArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _numpad.commaClicked()
            }
        }
    }

    Ring {
        id: _zero
        objectName: "numpadKey_0"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)
        pressed: _zeroArea.pressed

        Label {
            objectName: "numpadLabel"
            anchors.centerIn: parent
            text: "0"
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
        }

        MouseArea {
            id: _zeroArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _numpad.numpadClicked(0)
        }
    }

    Item {
        objectName: "numpadKey_delete"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)
        visible: _numpad.enableDeleted
        enabled: _numpad.enableDeleted

        Image {
            id: _deleteIcon
            anchors.centerIn: parent
            source: "qrc:/icons/delete-grey.svg"
        }

        ColorOverlay {
            objectName: "numpadDeleteTint"
            anchors.fill: _deleteIcon
            source: _deleteIcon
            color: Theme.colorTextPrimary
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _numpad.deleteClicked()
        }
    }
}
