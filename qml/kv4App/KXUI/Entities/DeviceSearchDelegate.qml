import QtQuick
import QtQuick.Controls.Basic
import kv4App

// One device found by a search: its kind with an icon, its address, and the
// icon of how it is reached.
Rectangle {
    id: _delegate

    required property string type
    required property string connectionType
    required property string ip
    required property int port
    required property string mac

    function kindIcon(kind: string): string {
        switch (kind) {
        case "Принтер": return "qrc:/icons/printer-gray.svg"
        case "Ккт": return "qrc:/icons/terminal-gray.svg"
        case "Эквайринг": return "qrc:/icons/acquiring-gray.svg"
        case "Весы": return "qrc:/icons/scales-gray.svg"
        }
        return "qrc:/icons/warning-gray.svg"
    }

    function connectionIcon(connection: string): string {
        switch (connection) {
        case "ip": return "qrc:/icons/world-white.svg"
        case "bluetooth": return "qrc:/icons/bluetooth-white.svg"
        }
        return ""
    }

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(64)
    color: Theme.colorBackgroundMain
    radius: DpiSettings.scaling(12)

    Row {
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        height: DpiSettings.scaling(40)
        spacing: DpiSettings.scaling(8)

        Image {
            objectName: "device.kindIcon"
            width: DpiSettings.scaling(32)
            height: DpiSettings.scaling(32)
            anchors.verticalCenter: parent.verticalCenter
            sourceSize.width: width
            sourceSize.height: height
            antialiasing: true
            mipmap: true
            autoTransform: true
            source: _delegate.kindIcon(_delegate.type)
        }

        Column {
            Label {
                objectName: "device.kind"
                text: _delegate.type
                color: Theme.colorTextPrimary
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.DemiBold
            }

            Label {
                objectName: "device.address"
                // Addresses are shown as they are, in no language.
                text: _delegate.connectionType === "ip"
                      ? "IP: %1:%2".arg(_delegate.ip).arg(_delegate.port)
                      : "%1 %2".arg(_delegate.connectionType).arg(_delegate.mac)
                color: Theme.colorTextPrimary
                font.pixelSize: DpiSettings.scaling(12)
                font.weight: Font.DemiBold
            }
        }
    }

    Row {
        x: _delegate.width - width - DpiSettings.scaling(12)
        y: DpiSettings.scaling(22)
        height: DpiSettings.scaling(20)

        KVIcon {
            objectName: "device.connectionIcon"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            source: _delegate.connectionIcon(_delegate.connectionType)
        }
    }
}
