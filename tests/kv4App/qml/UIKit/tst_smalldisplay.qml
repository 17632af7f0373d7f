import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "SmallDisplay"
    width: 400
    height: 400
    when: windowShown
    visible: true

    Component {
        id: toolTipComponent
        KVToolTip { toolTipText: "/ - Enter"; width: 69; height: 24 }
    }

    Component {
        id: avatarComponent
        WaiterAvatar { firstname: "анна"; lastname: "петрова" }
    }

    Component {
        id: titleValueComponent
        KVTitleValueText { title: "Домен"; value: "" }
    }

    Component {
        id: waiterComponent
        KVWaiter { width: 60; height: 60 }
    }

    Component {
        id: footerComponent
        Footer {}
    }

    function test_toolTipStaysOpen() {
        const tip = createTemporaryObject(toolTipComponent, testCase)
        tip.open()
        tryCompare(tip, "opened", true)
        compare(findChild(tip.contentItem.parent, "toolTipLabel").text, "/ - Enter")
        mouseClick(testCase, 300, 300)
        keyClick(Qt.Key_Escape)
        verify(tip.visible)
        tip.close()
        tryCompare(tip, "visible", false)
    }

    function test_avatar() {
        const avatar = createTemporaryObject(avatarComponent, testCase)
        compare(avatar.children[0].text, "АП")
        verify(Qt.colorEqual(avatar.color, Utils.colorByUsername("анна петрова")))
        avatar.lastname = ""
        compare(avatar.children[0].text, "А")
    }

    function test_titleValue() {
        const text = createTemporaryObject(titleValueComponent, testCase)
        compare(text.children[0].text, "Домен:")
        compare(text.children[1].text, "")
    }

    function test_waiterTurnsOnlyWhileVisible() {
        const waiter = createTemporaryObject(waiterComponent, testCase)
        tryVerify(() => waiter.angle > 0)
        waiter.visible = false
        const stopped = waiter.angle
        wait(100)
        compare(waiter.angle, stopped)
        waiter.visible = true
        tryVerify(() => waiter.angle > 0 && waiter.angle < 360)
    }

    function test_footerFollowsParent() {
        const footer = createTemporaryObject(footerComponent, testCase)
        compare(footer.width, testCase.width)
        compare(footer.height, DpiSettings.scaling(104))
        verify(Qt.colorEqual(footer.color, Theme.colorBackgroundPrimary))
    }
}
