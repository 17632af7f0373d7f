import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A coloured circle with a person's initials.
Rectangle {
    id: _avatar

    required property string firstname
    required property string lastname
    property double fontSize: DpiSettings.scaling(18)

    width: DpiSettings.scaling(40)
    height: DpiSettings.scaling(40)
    radius: DpiSettings.scaling(20)
    color: Utils.colorByUsername(firstname + " " + lastname)

    Label {
        anchors.fill: parent
        text: Utils.signByUsername(_avatar.firstname, _avatar.lastname)
        color: Theme.colorTextButton
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: _avatar.fontSize
    }
}
