import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The hint on calling up the hot keys. Only its own close button closes it.
Popup {
    id: _popup

    closePolicy: Popup.NoAutoClose
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    width: DpiSettings.scaling(312)
    height: DpiSettings.scaling(64)

    background: Rectangle {
        color: Theme.colorBackgroundSecondary
        radius: DpiSettings.scaling(12)
        // The light theme's popup is filled like the page: an edge sets it off.
        border.width: Theme.isDark ? 0 : 1
        border.color: Theme.colorStrokeLight
    }

    contentItem: Item {
        id: _content

        Label {
            objectName: "helpText"
            x: DpiSettings.scaling(12)
            y: DpiSettings.scaling(12)
            width: DpiSettings.scaling(260)
            height: DpiSettings.scaling(40)
            text: qsTr("Для вызова горячих клавиш нажмите\nи удерживайте Back Space")
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.DemiBold
        }

        ImageButton {
            objectName: "helpCloseButton"
            x: _content.width - width - 8
            y: 8
            size: "xxs"
            type: "clear"
            source: "qrc:/icons/close-gray.svg"
            onClicked: _popup.close()
        }
    }
}
