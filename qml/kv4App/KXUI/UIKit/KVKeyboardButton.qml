import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One key of the on-screen keyboard and numpad: a caption or an icon on a
// rounded key. It reports at the press, so typing does not wait for the release.
Rectangle {
    id: _key

    property color backgroundColor
    property string icon: ""
    property string text: ""
    property alias type: _type.state

    signal clicked()
    signal doubleClicked()
    signal pressAndHold()
    signal released()

    width: DpiSettings.scaling(25)
    height: DpiSettings.scaling(55)
    radius: DpiSettings.scaling(8)
    color: _area.containsPress ? Theme.colorBrand : _key.backgroundColor

    Label {
        objectName: "keyText"
        anchors.fill: parent
        visible: _key.text !== ""
        text: _key.text
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(16)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Image {
        objectName: "keyIcon"
        anchors.centerIn: parent
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        visible: _key.icon !== ""
        source: _key.icon
    }

    MouseArea {
        id: _area
        objectName: "keyArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: _key.clicked()
        onReleased: _key.released()
        onDoubleClicked: _key.doubleClicked()
        onPressAndHold: _key.pressAndHold()
    }

    StateGroup {
        id: _type
        state: "primary"
        states: [
            State {
                name: "primary"
                PropertyChanges { target: _key; backgroundColor: Theme.colorBackgroundPrimary }
            },
            State {
                name: "second"
                PropertyChanges { target: _key; backgroundColor: Theme.colorBackgroundAdditive }
            }
        ]
    }
}
