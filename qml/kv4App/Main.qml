import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 1280
    height: 800
    visible: true
    title: "KORVANTIS PACKAGE V4"
    color: "#1e1e1e"

    Text {
        anchors.centerIn: parent
        color: "#f0f0f0"
        font.pixelSize: 32
        text: "KORVANTIS PACKAGE V4"
    }
}
