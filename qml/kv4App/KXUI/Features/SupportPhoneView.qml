import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The footer with the support phone number and, where the host asks for it,
// an icon that quits the application.
Footer {
    id: _view

    property string phone: ""
    property bool isLogoutVisible: false

    signal exitClicked()

    Label {
        objectName: "phoneCaption"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        text: qsTr("Телефон поддержки")
        color: Theme.colorTextSecondary
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.Normal
    }

    Label {
        objectName: "phoneNumber"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(52)
        text: _view.phone
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(24)
        font.weight: Font.DemiBold
    }

    Image {
        id: _logout
        objectName: "phoneLogout"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _view.width - width - DpiSettings.scaling(24)
        y: (_view.height - height) / 2
        source: "qrc:/icons/logout-gray.svg"
        visible: _view.isLogoutVisible

        MouseArea {
            anchors.fill: parent
            enabled: _view.isLogoutVisible
            cursorShape: Qt.PointingHandCursor
            onClicked: _view.exitClicked()
        }
    }
}
