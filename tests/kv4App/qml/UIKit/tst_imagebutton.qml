import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "ImageButton"
    width: 400
    height: 300
    when: windowShown
    visible: true

    Component {
        id: buttonComponent
        ImageButton { source: "qrc:/icons/close-gray.svg" }
    }

    Component {
        id: userColours
        ImageButton {
            source: "qrc:/icons/close-gray.svg"
            enabledColor: "red"
            imageWidth: 10
            imageHeight: 12
        }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function s(n) { return DpiSettings.scaling(n) }

    function make(props) {
        const button = createTemporaryObject(buttonComponent, testCase, props || {})
        verify(button)
        clickSpy.clear()
        clickSpy.target = button
        return button
    }

    function sameColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " expected " + expected)
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_sizes_data() {
        return [
            { tag: "xl", side: 64, icon: 24 },
            { tag: "l", side: 56, icon: 24 },
            { tag: "m", side: 48, icon: 0 },
            { tag: "s", side: 40, icon: 20 },
            { tag: "xs", side: 32, icon: 20 },
            { tag: "xxs", side: 20, icon: 20 }
        ]
    }

    function test_sizes(data) {
        const button = make({ size: data.tag })
        compare(button.width, s(data.side))
        compare(button.height, s(data.side))
        const area = findChild(button, "imageArea")
        compare(area.width, s(data.icon))
        compare(area.height, s(data.icon))
        compare(area.x, button.width / 2 - area.width / 2)
        compare(area.y, button.height / 2 - area.height / 2)
    }

    function test_defaultSizeKeepsUsersIconArea() {
        const button = createTemporaryObject(userColours, testCase)
        compare(button.size, "m")
        compare(button.width, s(48))
        button.size = "xs"
        compare(button.imageWidth, s(20))
        button.size = "m"
        compare(button.width, s(48))
        compare(button.imageWidth, 10)
        compare(button.imageHeight, 12)
    }

    function test_typeColours_data() {
        return [
            { tag: "none", type: "", colours: ["colorBackgroundBasic", "colorBackgroundMain", "colorBackgroundBasic"] },
            { tag: "primary", type: "primary",
              colours: ["colorBackgroundPrimary", "colorBackgroundSecondary", "colorBackgroundAdditive"] },
            { tag: "primary-blue", type: "primary-blue", colours: ["colorBrand", "colorBrandDark", "colorBackgroundAdditive"] },
            { tag: "clear", type: "clear", colours: ["transparent", "transparent", "transparent"] },
            { tag: "stroke-blue", type: "stroke-blue", colours: ["transparent", "transparent", "transparent"] }
        ]
    }

    function themed(name) {
        return name.startsWith("color") ? Theme[name] : name
    }

    function test_typeColours(data) {
        const button = make({ type: data.type, size: "xl" })
        sameColour(button.color, themed(data.colours[0]), "enabled")
        mousePress(button)
        sameColour(button.color, themed(data.colours[1]), "pressed")
        mouseRelease(button)
        compare(clickSpy.count, 1)
        button.enabled = false
        sameColour(button.color, themed(data.colours[2]), "disabled")
        mouseClick(button)
        compare(clickSpy.count, 1)
    }

    function test_typeOverridesUserColourUntilLeft() {
        const button = createTemporaryObject(userColours, testCase)
        sameColour(button.color, "red", "user's colour")
        button.type = "primary-blue"
        sameColour(button.color, Theme.colorBrand, "type's colour")
        button.type = ""
        sameColour(button.color, "red", "user's colour back")
    }

    function test_clickOnlyWhenReleasedInside() {
        const button = make({ size: "xl" })
        mousePress(button, 5, 5)
        mouseMove(button, button.width + 20, 5, -1, Qt.LeftButton)
        sameColour(button.color, Theme.colorBackgroundBasic, "dragged out")
        mouseRelease(button, button.width + 20, 5)
        compare(clickSpy.count, 0)
        mouseClick(button)
        compare(clickSpy.count, 1)
        verify(clickSpy.signalArguments[0][0] !== undefined)
    }

    function test_pressTint() {
        const button = make({ size: "xl", type: "stroke-blue" })
        const tint = findChild(button, "pressTint")
        verify(!tint.visible)
        mousePress(button)
        verify(tint.visible)
        sameColour(tint.color, Theme.colorBrand, "tint")
        mouseRelease(button)
        verify(!tint.visible)
    }

    function test_themeTint() {
        const button = make({ size: "xs", type: "primary" })
        const tint = findChild(button, "themeTint")
        verify(!tint.visible)
        Theme.theme = "light"
        verify(tint.visible)
        sameColour(tint.color, "#404040", "light icon colour")
        sameColour(button.color, "#FFFFFF", "primary fill in the light theme")
    }

    // A disabled button is drawn fainter than an enabled one in the light
    // theme, never darker, and keeps an edge against the panel under it.
    function test_disabledInTheLightTheme() {
        const button = make({ size: "xs", enabledColor: Theme.colorBackgroundMain,
                              disabledColor: Theme.colorBackgroundMain })
        const tint = findChild(button, "themeTint")
        const edge = findChild(button, "disabledEdge")
        Theme.theme = "light"
        sameColour(tint.color, Theme.colorIconPrimary, "enabled icon")
        verify(!edge.visible)
        button.enabled = false
        verify(tint.color.hslLightness > Theme.colorIconPrimary.hslLightness, "disabled icon is lighter")
        verify(edge.visible)
        verify(edge.border.color.hslLightness < Theme.colorBackgroundMain.hslLightness, "edge stands out")
        Theme.theme = "dark"
        verify(!edge.visible)
    }

    function test_cornerMarker() {
        const button = make({ size: "xl" })
        const dot = findChild(button, "buttonNotifyDot")
        verify(!dot.visible)
        compare(dot.type, "dot")
        button.points = 3
        button.pointsColor = "green"
        verify(dot.visible)
        sameColour(dot.color, "green", "marker colour")
        compare(dot.x, findChild(button, "buttonIcon").width - 7)
        compare(dot.y, -2)
    }
}
