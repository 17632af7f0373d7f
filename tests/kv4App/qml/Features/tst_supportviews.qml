import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SupportViews"
    when: windowShown
    visible: true
    width: 600
    height: 700

    Component {
        id: _viewComponent
        SupportView {
            width: 380
            height: 500
        }
    }

    Component {
        id: _phoneComponent
        SupportPhoneView {}
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(_spyComponent, _test, { target: target, signalName: signalName })
    }

    function makeView(props) {
        const view = createTemporaryObject(_viewComponent, _test, props)
        verify(view !== null)
        waitForRendering(view)
        return view
    }

    function test_networkText_data() {
        return [
            { tag: "two interfaces", info: [{ name: "eth0", ip: "10.0.0.5", mask: "255.255.255.0" },
                                            { name: "wlan0", ip: "192.168.1.7", mask: "255.255.0.0" }],
              text: "eth0: 10.0.0.5, 255.255.255.0\nwlan0: 192.168.1.7, 255.255.0.0\n" },
            { tag: "empty list", info: [], text: "" },
            { tag: "none given", info: undefined, text: "" }
        ]
    }

    function test_networkText(data) {
        const view = makeView({ networkInfo: data.info })
        compare(view.networkText, data.text)
        compare(findChild(view, "supportNetworks").value, data.text)
    }

    function test_networkTextFollowsANewList() {
        const view = makeView({ networkInfo: [] })
        view.networkInfo = [{ name: "eth1", ip: "1.2.3.4", mask: "255.0.0.0" }]
        compare(view.networkText, "eth1: 1.2.3.4, 255.0.0.0\n")
    }

    function test_buttonsTakeRoomOnlyWhenShown_data() {
        return [
            { tag: "both", remove: true, exit: true, column: 92 },
            { tag: "remove only", remove: true, exit: false, column: 40 },
            { tag: "exit only", remove: false, exit: true, column: 40 },
            { tag: "none", remove: false, exit: false, column: 0 }
        ]
    }

    function test_buttonsTakeRoomOnlyWhenShown(data) {
        const view = makeView({ visibleRemoveButton: data.remove, visibleExitButton: data.exit })
        const column = findChild(view, "supportButtons")
        compare(column.height, DpiSettings.scaling(data.column))
        compare(column.y + column.height, view.height)
        compare(findChild(view, "supportList").height, view.height - DpiSettings.scaling(data.column) - DpiSettings.scaling(12))
        compare(findChild(view, "supportRemoveAll").visible, data.remove)
        compare(findChild(view, "supportExit").visible, data.exit)
    }

    function test_valuesAndClicks() {
        const view = makeView({ domain: "demo", pointName: "Точка 1", terminalName: "Упаковка", partner: "Партнёр А",
                                email: "a@b.c", versioName: "1.0.3-109-stable",
                                visibleRemoveButton: true, visibleExitButton: true })
        compare(findChild(view, "supportDomain").value, "demo")
        compare(findChild(view, "supportPointName").value, "Точка 1")
        compare(findChild(view, "supportPointName").width, view.width / 2)
        compare(findChild(view, "supportTerminalName").value, "Упаковка")
        compare(findChild(view, "supportPartner").title, "Партнёр")
        compare(findChild(view, "supportEmail").value, "a@b.c")
        compare(findChild(view, "supportVersion").value, "1.0.3-109-stable")

        const removeSpy = spyOn(view, "removeAllClicked")
        const logoutSpy = spyOn(view, "logoutClicked")
        mouseClick(findChild(view, "supportRemoveAll"))
        compare(removeSpy.count, 1)
        compare(logoutSpy.count, 0)
        mouseClick(findChild(view, "supportExit"))
        compare(logoutSpy.count, 1)
    }

    function test_longListScrollsWithinItsBounds() {
        const many = []
        for (let i = 0; i < 30; ++i)
            many.push({ name: "eth" + i, ip: "10.0.0." + i, mask: "255.255.255.0" })
        const view = makeView({ networkInfo: many, visibleRemoveButton: true, visibleExitButton: true })
        const list = findChild(view, "supportList")
        verify(list.contentHeight > list.height)
        mouseDrag(list, list.width / 2, list.height - 10, 0, -2000)
        tryVerify(function () { return !list.moving })
        compare(list.contentY, list.contentHeight - list.height)
        mouseDrag(list, list.width / 2, 10, 0, 4000)
        tryVerify(function () { return !list.moving })
        compare(list.contentY, 0)
    }

    function test_phoneView_data() {
        return [
            { tag: "with logout", logout: true, clicks: 1 },
            { tag: "without logout", logout: false, clicks: 0 }
        ]
    }

    function test_phoneView(data) {
        const phone = createTemporaryObject(_phoneComponent, _test, { width: 428, phone: "8 800 000-00-00",
                                                                      isLogoutVisible: data.logout })
        waitForRendering(phone)
        compare(phone.height, DpiSettings.scaling(104))
        compare(findChild(phone, "phoneCaption").text, "Телефон поддержки")
        compare(findChild(phone, "phoneNumber").text, "8 800 000-00-00")
        const icon = findChild(phone, "phoneLogout")
        compare(icon.visible, data.logout)
        compare(icon.x + icon.width, phone.width - DpiSettings.scaling(24))
        const spy = spyOn(phone, "exitClicked")
        mouseClick(phone, icon.x + icon.width / 2, icon.y + icon.height / 2)
        compare(spy.count, data.clicks)
    }
}
