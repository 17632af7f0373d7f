import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "StatusConnectPopup"
    when: windowShown
    visible: true
    width: 800
    height: 600

    ListModel {
        id: _devices
        ListElement { name: "Касса 1"; online: true }
        ListElement { name: "Кухня"; online: false }
    }

    Item {
        id: _anchor
        x: 300
        width: 64
        height: 64
    }

    Component {
        id: _popupComponent
        StatusConnectPopup {
            parent: _anchor
            y: _anchor.height
            httpConnected: false
            localSyncIsEnabled: false
            typeLocalSync: "mqtt"
            localSyncIsConnected: false
            localDeviceModel: _devices
        }
    }

    function makePopup(props) {
        const popup = createTemporaryObject(_popupComponent, _test, props)
        verify(popup !== null)
        popup.open()
        tryCompare(popup, "opened", true)
        return popup
    }

    function rowValue(popup, rowName) {
        return findChild(findChild(popup.contentItem, rowName), "valueLabel")
    }

    function test_cloudRow() {
        const popup = makePopup({})
        compare(rowValue(popup, "cloudRow").text, "Offline")
        compare(rowValue(popup, "cloudRow").color, Theme.colorRed)
        popup.httpConnected = true
        compare(rowValue(popup, "cloudRow").text, "Online")
        compare(rowValue(popup, "cloudRow").color, Theme.colorGreen)
    }

    function test_unsentCount_data() {
        return [
            { tag: "none", count: 0, text: "0" },
            { tag: "hundreds", count: 999, text: "999" },
            { tag: "millions", count: 1234567, text: "1 234 567" }
        ]
    }

    function test_unsentCount(data) {
        const popup = makePopup({ allOperationCount: data.count })
        compare(rowValue(popup, "unsentRow").text, data.text)
    }

    function test_lastUpdate() {
        const popup = makePopup({})
        const today = new Date()
        today.setHours(9, 5, 0, 0)
        popup.lastUpdate = today.getTime() / 1000
        compare(rowValue(popup, "lastUpdateRow").text, "09:05")
        const yesterday = new Date(today.getTime() - 86400 * 1000)
        popup.lastUpdate = yesterday.getTime() / 1000
        compare(rowValue(popup, "lastUpdateRow").text, yesterday.toLocaleString(Qt.locale(), "d MMM yyyy"))
        popup.lastUpdate = 0
        compare(rowValue(popup, "lastUpdateRow").text, new Date(0).toLocaleString(Qt.locale(), "d MMM yyyy"))
    }

    function test_peerRowOnlyWhenEnabled() {
        const popup = makePopup({})
        const row = findChild(popup.contentItem, "peerRow")
        verify(!row.visible)
        popup.localSyncIsEnabled = true
        popup.localSyncIsConnected = true
        verify(row.visible)
        compare(row.caption, "Локальный статус соединения (mqtt)")
        compare(rowValue(popup, "peerRow").text, "Online")
        // The peers are listed whether the peer link is configured or not.
        compare(findChild(popup.contentItem, "peerDevices").children.length, 3)
    }
}
