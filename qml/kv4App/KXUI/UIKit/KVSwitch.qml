import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The kit's on/off switch: a track that turns green when on, with a white
// knob that slides to the side of the current state.
Switch {
    id: _switch

    indicator: Rectangle {
        id: _track
        objectName: "switchTrack"
        implicitWidth: DpiSettings.scaling(44)
        implicitHeight: DpiSettings.scaling(24)
        x: _switch.leftPadding
        y: _switch.height / 2 - height / 2
        radius: DpiSettings.scaling(12)
        color: _switch.checked ? Theme.colorGreen : Theme.colorIconSecondary

        Rectangle {
            objectName: "switchKnob"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            radius: DpiSettings.scaling(10)
            y: _track.height / 2 - height / 2
            x: _switch.checked ? _track.width - width - 2 : 2
            color: Theme.colorIconButton

            Behavior on x {
                NumberAnimation { duration: 100 }
            }
        }
    }

    contentItem: Label {
        objectName: "switchText"
        text: _switch.text
        color: Theme.colorTextPrimary
        verticalAlignment: Text.AlignVCenter
        leftPadding: _switch.indicator.width + DpiSettings.scaling(12)
    }
}
