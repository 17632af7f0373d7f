import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "DeviceSearchView"
    when: windowShown
    visible: true
    width: 700
    height: 600

    // Devices as a search would report them.
    ListModel {
        id: _found
        ListElement { type: "Ккт"; connectionType: "ip"; ip: "192.168.0.15"; port: 7778; mac: "" }
        ListElement { type: "Принтер"; connectionType: "bluetooth"; ip: ""; port: 0; mac: "00:1A:7D:DA:71:13" }
        ListElement { type: "Эквайринг"; connectionType: "ip"; ip: "10.0.0.7"; port: 8888; mac: "" }
        ListElement { type: "Весы"; connectionType: "serial"; ip: ""; port: 0; mac: "COM3" }
        ListElement { type: "Сканер"; connectionType: "usb"; ip: ""; port: 0; mac: "04:B3" }
    }

    ListModel {
        id: _empty
    }

    Component {
        id: _holderComponent
        Item {
            width: 600
            height: 500
            readonly property alias view: _view
            DeviceSearchView {
                id: _view
            }
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function makeView(model) {
        const holder = createTemporaryObject(_holderComponent, _test)
        verify(holder !== null)
        holder.view.deviceModel = model
        waitForRendering(holder)
        return holder.view
    }

    function part(view, name) {
        return findChild(view, "deviceSearch." + name)
    }

    function switchOn(view) {
        mouseClick(part(view, "switch"))
        waitForRendering(view)
    }

    function row(view, index) {
        const list = part(view, "list")
        list.positionViewAtIndex(index, ListView.Contain)
        return list.itemAtIndex(index)
    }

    function test_offAtCreationFillsItsParent() {
        const view = makeView(_found)
        compare([view.width, view.height], [600, 500])
        compare(part(view, "title").text, "Поиск оборудования")
        compare([part(view, "title").x, part(view, "title").y], [24, 24])
        const toggle = part(view, "switch")
        verify(!toggle.checked)
        compare(toggle.x, 600 - toggle.width - 24)
        compare(part(view, "hint").text, "Включите поиск, чтобы подключить оборудование поблизости")
        compare(part(view, "hint").y, 73)
        const list = part(view, "list")
        verify(!list.visible)
        compare([list.x, list.y, list.width, list.height], [24, 113, 552, 500 - 113 - 12])
        compare(list.spacing, 8)
    }

    function test_switchReportsEachChangeInTurn() {
        const view = makeView(_found)
        const started = createTemporaryObject(_spyComponent, _test, { target: view, signalName: "startedSearching" })
        const stopped = createTemporaryObject(_spyComponent, _test, { target: view, signalName: "stoppedSearching" })
        const order = []
        started.target.startedSearching.connect(function () { order.push("on") })
        stopped.target.stoppedSearching.connect(function () { order.push("off") })
        for (let i = 0; i < 4; ++i)
            mouseClick(part(view, "switch"))
        compare(order, ["on", "off", "on", "off"])
        // A program setting the switch is reported the same way.
        part(view, "switch").checked = true
        compare(started.count, 3)
        part(view, "switch").checked = false
        compare(stopped.count, 3)
        // The model is the owner's: the view neither clears nor changes it.
        compare(_found.count, 5)
    }

    function test_onShowsThePairingHintAndTheDevices() {
        const view = makeView(_found)
        switchOn(view)
        compare(part(view, "hint").text,
                "Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  ")
        const list = part(view, "list")
        verify(list.visible)
        compare(list.count, 5)
        const first = row(view, 0)
        compare([first.width, first.height, first.radius], [552, 64, 12])
        verify(Qt.colorEqual(first.color, Theme.colorBackgroundMain))
        mouseClick(part(view, "switch"))
        verify(!list.visible)
    }

    function test_rowsShowKindAddressAndConnection_data() {
        return [
            { tag: "register over ip", index: 0, kind: "Ккт", icon: "qrc:/icons/terminal-gray.svg",
              address: "IP: 192.168.0.15:7778", connection: "qrc:/icons/world-white.svg" },
            { tag: "printer over bluetooth", index: 1, kind: "Принтер", icon: "qrc:/icons/printer-gray.svg",
              address: "bluetooth 00:1A:7D:DA:71:13", connection: "qrc:/icons/bluetooth-white.svg" },
            { tag: "card terminal", index: 2, kind: "Эквайринг", icon: "qrc:/icons/acquiring-gray.svg",
              address: "IP: 10.0.0.7:8888", connection: "qrc:/icons/world-white.svg" },
            { tag: "scales on a port", index: 3, kind: "Весы", icon: "qrc:/icons/scales-gray.svg",
              address: "serial COM3", connection: "" },
            { tag: "unknown kind", index: 4, kind: "Сканер", icon: "qrc:/icons/warning-gray.svg",
              address: "usb 04:B3", connection: "" }
        ]
    }

    function test_rowsShowKindAddressAndConnection(data) {
        const view = makeView(_found)
        switchOn(view)
        const device = row(view, data.index)
        verify(device !== null)
        compare(findChild(device, "device.kind").text, data.kind)
        compare(findChild(device, "device.address").text, data.address)
        const kindIcon = findChild(device, "device.kindIcon")
        compare(String(kindIcon.source), data.icon)
        tryCompare(kindIcon, "status", Image.Ready)
        const connectionIcon = findChild(device, "device.connectionIcon")
        compare(String(connectionIcon.source), data.connection)
        if (data.connection !== "") {
            tryCompare(connectionIcon, "status", Image.Ready)
            // At the right end of the row.
            compare(connectionIcon.mapToItem(device, 0, 0).x + connectionIcon.width, device.width - 12)
        }
    }

    function test_emptyModelShowsAnEmptyList() {
        const view = makeView(_empty)
        switchOn(view)
        verify(part(view, "list").visible)
        compare(part(view, "list").count, 0)
        compare(part(view, "hint").text,
                "Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  ")
    }
}
