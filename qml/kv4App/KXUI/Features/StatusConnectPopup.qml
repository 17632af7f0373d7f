import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The read-only panel under the connection icon: the back-office link, the
// unsent changes, the last synchronisation, the peer link, the peers and
// what keeps them unheard, with what to do.
Popup {
    id: _popup

    required property bool httpConnected
    required property bool localSyncIsEnabled
    required property string typeLocalSync
    required property bool localSyncIsConnected
    required property var localDeviceModel
    // The texts of what keeps the peers unheard (PeerSyncHealth.problems).
    property var peerProblems: []
    property int allOperationCount: 0
    property real lastUpdate: 0

    // The last synchronisation: its clock time when it was today, else its date.
    function lastUpdateText(seconds: real): string {
        const pattern = "d MMM yyyy"
        const last = new Date(seconds * 1000)
        const lastDay = last.toLocaleString(Qt.locale(), pattern)
        if (lastDay === new Date().toLocaleString(Qt.locale(), pattern))
            return last.toLocaleString(Qt.locale(), "hh:mm")
        return lastDay
    }

    width: DpiSettings.scaling(418)
    height: _column.height + DpiSettings.scaling(36)
    padding: 0
    margins: DpiSettings.scaling(8)
    closePolicy: Popup.CloseOnPressOutsideParent

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundAdditive
        // The light theme's popup is filled like the page: an edge sets it off.
        border.width: Theme.isDark ? 0 : 1
        border.color: Theme.colorStrokeLight
    }

    contentItem: Item {
        // "*", a short Backspace and Escape close it; 0 locks.
        SurfaceKeys {
            objectName: "connectKeys"
            surface: _popup
            onKeyAsteriskPressed: _popup.close()
            onBackSpaceToClosePressed: _popup.close()
            onKeyEscapePressed: _popup.close()
        }

        Column {
            id: _column
            x: DpiSettings.scaling(16)
            y: DpiSettings.scaling(20)
            width: _popup.width - DpiSettings.scaling(32)
            spacing: DpiSettings.scaling(12)

            StatusConnectRow {
                objectName: "cloudRow"
                width: _column.width
                caption: qsTr("Статус соединения с облаком:")
                value: _popup.httpConnected ? qsTr("Online") : qsTr("Offline")
                valueColor: _popup.httpConnected ? Theme.colorGreen : Theme.colorRed
            }

            StatusConnectRow {
                objectName: "unsentRow"
                width: _column.width
                caption: qsTr("Всего несинхронизировано операций:")
                value: Utils.groupDigits(_popup.allOperationCount)
                valueColor: Theme.colorTextPrimary
            }

            StatusConnectRow {
                objectName: "lastUpdateRow"
                width: _column.width
                caption: qsTr("Последняя синхронизация:")
                value: _popup.lastUpdateText(_popup.lastUpdate)
                valueColor: Theme.colorTextPrimary
            }

            StatusConnectRow {
                objectName: "peerRow"
                width: _column.width
                visible: _popup.localSyncIsEnabled
                caption: qsTr("Локальный статус соединения (%1)").arg(_popup.typeLocalSync)
                value: _popup.localSyncIsConnected ? qsTr("Online") : qsTr("Offline")
                valueColor: _popup.localSyncIsConnected ? Theme.colorGreen : Theme.colorRed
            }

            PeerSyncProblems {
                objectName: "peerProblems"
                width: _column.width
                problems: _popup.peerProblems
            }

            Flow {
                objectName: "peerDevices"
                width: _column.width
                spacing: DpiSettings.scaling(12)

                Repeater {
                    model: _popup.localDeviceModel

                    Row {
                        objectName: "peer_" + name
                        required property string name
                        required property bool online

                        height: DpiSettings.scaling(20)
                        spacing: DpiSettings.scaling(4)

                        Rectangle {
                            objectName: "peerDot"
                            y: 6
                            width: DpiSettings.scaling(8)
                            height: DpiSettings.scaling(8)
                            radius: DpiSettings.scaling(4)
                            color: parent.online ? Theme.colorGreen : Theme.colorRed
                        }

                        Label {
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                            text: parent.name
                        }
                    }
                }
            }
        }
    }
}
