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

    // A hint shows only over the control it names: the page counter and the
    // tool bar are on the order pages alone, the whole header past the lock.
    function test_showAndHide_data() {
        return [
            { tag: "order page", toolBar: true, header: true,
              shown: ["prevToolTip", "nextToolTip", "toolBarToolTip", "userToolTip", "lockToolTip"] },
            { tag: "settings page", toolBar: false, header: true, shown: ["userToolTip", "lockToolTip"] },
            { tag: "lock page", toolBar: false, header: false, shown: [] }
        ]
    }

    function test_showAndHide(data) {
        const tips = makeTips({ isShowToolBarToolTip: data.toolBar, isHeaderShown: data.header })
        settled(tips, [])
        tips.showToolTips()
        settled(tips, data.shown)
        tips.showHeaderWidgetPopupToolTip()
        settled(tips, data.header ? data.shown.concat(["popupToolTip"]) : [])
        tips.hideToolTips()
        settled(tips, [])
    }

    // Hiding takes every hint away, the "/" hint included, whatever page is
    // on top then; none of them comes back with the next order page.
    function test_hideClosesEveryTip() {
        const tips = makeTips({ isShowToolBarToolTip: true })
        tips.showToolTips()
        tips.showHeaderWidgetPopupToolTip()
        settled(tips, names)
        tips.isShowToolBarToolTip = false
        tips.isHeaderShown = false
        tips.hideToolTips()
        settled(tips, [])
        tips.isShowToolBarToolTip = true
        tips.isHeaderShown = true
        settled(tips, [])
    }

    // Hints asked for where their controls are absent appear with them: the
    // hint mode started on the lock page shows every header hint once the
    // order page is on top, and keeps only the header's on the settings page.
    function test_hintsFollowTheirControls() {
        const tips = makeTips({ isShowToolBarToolTip: false, isHeaderShown: false })
        tips.showToolTips()
        settled(tips, [])
        tips.isHeaderShown = true
        tips.isShowToolBarToolTip = true
        settled(tips, ["prevToolTip", "nextToolTip", "toolBarToolTip", "userToolTip", "lockToolTip"])
        tips.isShowToolBarToolTip = false
        settled(tips, ["userToolTip", "lockToolTip"])
    }

    function test_singleTips() {
        const tips = makeTips({ isShowToolBarToolTip: true })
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
