import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "ToolTips"
    when: windowShown
    visible: true
    width: 1280
    height: 800

    Component {
        id: _tipsComponent
        ToolTips {
            width: _test.width
            height: _test.height
        }
    }

    readonly property var names: ["popupToolTip", "prevToolTip", "nextToolTip", "toolBarToolTip",
        "userToolTip", "lockToolTip"]

    function openSet(tips) {
        const open = []
        for (let i = 0; i < names.length; ++i)
            if (tips[names[i]].opened)
                open.push(names[i])
        return open.sort()
    }

    function settled(tips, expected) {
        tryVerify(function () { return JSON.stringify(openSet(tips)) === JSON.stringify(expected.slice().sort()) },
                  2000, "open: " + openSet(tips).join(","))
    }

    function makeTips(props) {
        const tips = createTemporaryObject(_tipsComponent, _test, props)
        verify(tips !== null)
        return tips
    }

    function test_showAndHide_data() {
        return [
            { tag: "order page", toolBar: true,
              shown: ["prevToolTip", "nextToolTip", "toolBarToolTip", "userToolTip", "lockToolTip"] },
            { tag: "settings page", toolBar: false,
              shown: ["prevToolTip", "nextToolTip", "userToolTip", "lockToolTip"] }
        ]
    }

    function test_showAndHide(data) {
        const tips = makeTips({ isShowToolBarToolTip: data.toolBar })
        settled(tips, [])
        tips.showToolTips()
        settled(tips, data.shown)
        tips.showHeaderWidgetPopupToolTip()
        settled(tips, data.shown.concat(["popupToolTip"]))
        tips.hideToolTips()
        settled(tips, [])
    }

    function test_hideLeavesToolBarTipWhenNotOnOrderPage() {
        const tips = makeTips({ isShowToolBarToolTip: false })
        tips.showToolBarToolTip()
        settled(tips, ["toolBarToolTip"])
        tips.hideToolTips()
        settled(tips, ["toolBarToolTip"])
        tips.hideToolBarToolTip()
        settled(tips, [])
    }

    function test_singleTips() {
        const tips = makeTips({})
        tips.showNextToolTip()
        tips.showPrevToolTip()
        settled(tips, ["nextToolTip", "prevToolTip"])
        tips.hideNextToolTip()
        settled(tips, ["prevToolTip"])
        tips.hidePrevButnToolTip()
        tips.showHeaderWidgetPopupToolTip()
        settled(tips, ["popupToolTip"])
        tips.hideHeaderWidgetPopupToolTip()
        settled(tips, [])
    }

    function test_texts() {
        const tips = makeTips({})
        compare(names.map(function (n) { return tips[n].toolTipText }), ["/ - Enter", "-", "+", "/", "*", "0"])
        compare(tips.popupToolTip.width, DpiSettings.scaling(69))
    }
}
