import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One key of the on-screen keyboards. It reports the press at once, the
// release, a double click and a long hold; the brand colour shows while a
// press is held inside it.
Rectangle {
    id: _key

    property color backgroundColor: Theme.colorBackgroundPrimary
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
    color: _mouseArea.containsPress ? Theme.colorBrand : backgroundColor

    Image {
        objectName: "keyIcon"
        anchors.centerIn: parent
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        source: _key.icon
        visible: _key.icon !== ""
    }

    Label {
        objectName: "keyLabel"
        anchors.fill: parent
        text: _key.text
        visible: _key.text !== ""
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(16)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        id: _mouseArea
        objectName: "keyMouseArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: _key.clicked()
        onDoubleClicked: _key.doubleClicked()
        onPressAndHold: _key.pressAndHold()
        onReleased: _key.released()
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
