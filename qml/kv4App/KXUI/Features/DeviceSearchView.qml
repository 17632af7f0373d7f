import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A panel for finding equipment nearby: a switch that starts and stops the
// search, a hint, and the devices found. It does not search itself: its owner
// hears the two signals, runs the search and fills `deviceModel`.
Rectangle {
    id: _view

    // Any list model with the roles type, connectionType, ip, port and mac.
    property var deviceModel: null

    signal startedSearching()
    signal stoppedSearching()

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: Theme.colorBackgroundBasic
    radius: DpiSettings.scaling(12)

    Label {
        objectName: "deviceSearch.title"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        text: qsTr("Поиск оборудования")
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Medium
    }

    KVSwitch {
        id: _switch
        objectName: "deviceSearch.switch"
        x: _view.width - width - DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        checked: false
        onCheckedChanged: checked ? _view.startedSearching() : _view.stoppedSearching()
    }

    Label {
        objectName: "deviceSearch.hint"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(73)
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(14)
        text: _switch.checked
              ? qsTr("Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  ")
              : qsTr("Включите поиск, чтобы подключить оборудование поблизости")
    }

    ListView {
        id: _listView
        objectName: "deviceSearch.list"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(113)
        width: _view.width - DpiSettings.scaling(48)
        height: _view.height - DpiSettings.scaling(113) - DpiSettings.scaling(12)
        clip: true
        spacing: DpiSettings.scaling(8)
        visible: _switch.checked
        model: _view.deviceModel

        delegate: DeviceSearchDelegate {
            width: _listView.width
        }
    }
}
