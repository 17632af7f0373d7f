import QtQuick
import kv4App

// The header's connection indicator: its icon tells whether the back office
// is reachable and, with peer synchronisation on, whether that link is up.
ImageButton {
    id: _statusConnect

    required property bool httpConnected
    required property bool localSyncIsEnabled
    required property bool localSyncIsConnected

    size: "xl"
    source: {
        const cloud = httpConnected ? "connect-cloud" : "disconnect-cloud"
        if (!localSyncIsEnabled)
            return "qrc:/icons/connect/" + cloud + ".svg"
        const link = localSyncIsConnected ? "connect-mqtt" : "disconnect-mqtt"
        return "qrc:/icons/connect/" + cloud + "-" + link + ".svg"
    }
}
