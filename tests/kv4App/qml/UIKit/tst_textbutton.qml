import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "TextButton"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component {
        id: buttonComponent
        TextButton {}
    }

    Component {
        id: boundButton
        // A user that binds what the states set: the states must win.
        TextButton {
            height: 52
            iconSize: 40
            margin: 2
            enabledColor: "red"
            pressedColor: "yellow"
            disabledTextColor: "orange"
        }
    }

    Component {
        id: disabledParent
        Item {
            property alias button: inner
            enabled: false
            TextButton { id: inner }
        }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function s(n) { return DpiSettings.scaling(n) }
    function i(n) { return Math.trunc(DpiSettings.scaling(n)) }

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

    function label(button) {
        return findChild(button, "buttonTextLabel")
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_defaults() {
        const button = make()
        compare(button.text, "Button")
        compare(button.size, "l")
        compare(button.type, "primary")
        compare(button.height, s(56))
        compare(button.radius, s(12))
        compare(button.border.width, 0)
        compare(button.fontFamily, "Onest")
        compare(label(button).font.family, "Onest")
        compare(label(button).font.weight, 700)
        compare(label(button).font.pixelSize, i(18))
        verify(label(button).width > 0)
        compare(button.contentWidth, 2 * i(24) + label(button).width)
        compare(button.width, button.contentWidth)
        sameColour(button.color, Theme.colorBrand, "background")
        sameColour(label(button).color, Theme.colorTextButton, "text")
    }

    // Per type: the enabled, pressed and disabled background and text colours.
    function test_pressFeedback_data() {
        return [
            { tag: "primary", bg: ["colorBrand", "colorBrandDark", "colorBackgroundAdditive"],
              fg: ["colorTextButton", "colorTextButton", "colorTextDisable"] },
            { tag: "secondary", bg: ["colorGreen", "colorGreenDark", "colorBackgroundAdditive"],
              fg: ["colorTextButton", "colorTextButton", "colorTextDisable"] },
            { tag: "ghost", bg: ["colorBackgroundSecondary", "colorBrand", "#EBEDF4"],
              fg: ["colorBrand", "colorBrand", "colorTextDisable"] },
            { tag: "stroke", bg: ["transparent", "colorBrand", "transparent"],
              fg: ["colorBrand", "colorTextButton", "colorBackgroundAdditive"] },
            { tag: "clear-white", bg: ["transparent", "transparent", "transparent"],
              fg: ["colorTextSecondary", "colorTextSecondary", "colorTextDisable"] },
            { tag: "clear", bg: ["transparent", "transparent", "transparent"],
              fg: ["colorBrand", "colorBrandDark", "#404040"] },
            { tag: "attention", bg: ["colorRed", "colorRedDark", "colorBackgroundAdditive"],
              fg: ["colorTextButton", "colorTextButton", "colorTextDisable"] },
            { tag: "warning", bg: ["colorOrange", "colorOrangeDark", "colorBackgroundAdditive"],
              fg: ["colorTextButton", "colorTextButton", "colorTextDisable"] },
            { tag: "attention-stroke", bg: ["transparent", "colorRed", "colorBackgroundAdditive"],
              fg: ["colorRed", "colorTextButton", "colorTextDisable"] },
            { tag: "system", bg: ["colorBackgroundAdditive", "colorBackgroundAdditive", "colorBackgroundAdditive"],
              fg: ["colorTextButton", "colorTextButton", "colorTextDisable"] }
        ]
    }

    function themed(name) {
        return name.startsWith("color") ? Theme[name] : name
    }

    function test_pressFeedback(data) {
        const button = make({ type: data.tag, text: "Собрать" })
        const text = label(button)
        sameColour(button.color, themed(data.bg[0]), "enabled background")
        sameColour(text.color, themed(data.fg[0]), "enabled text")

        mousePress(button, button.width / 2, button.height / 2)
        sameColour(button.color, themed(data.bg[1]), "pressed background")
        sameColour(text.color, themed(data.fg[1]), "pressed text")
        mouseRelease(button, button.width / 2, button.height / 2)
        compare(clickSpy.count, 1)

        button.enabled = false
        sameColour(button.color, themed(data.bg[2]), "disabled background")
        sameColour(text.color, themed(data.fg[2]), "disabled text")
        mouseClick(button)
        compare(clickSpy.count, 1)
    }

    function test_borders_data() {
        return [
            { tag: "stroke", width: 1, enabled: "colorBrand", disabled: "colorBackgroundAdditive" },
            { tag: "attention-stroke", width: 1, enabled: "colorRed", disabled: "colorBackgroundAdditive" },
            { tag: "attention", width: 0, enabled: "transparent", disabled: "transparent" },
            { tag: "primary", width: 0, enabled: "colorBrand", disabled: "#717171" }
        ]
    }

    function test_borders(data) {
        const button = make({ type: data.tag })
        compare(button.border.width, data.width)
        sameColour(button.border.color, themed(data.enabled), "enabled border")
        mousePress(button)
        sameColour(button.border.color, themed(data.enabled), "a press leaves the border")
        mouseRelease(button)
        button.enabled = false
        sameColour(button.border.color, themed(data.disabled), "disabled border")
    }

    // In the light theme a disabled button is filled like a dialog's footer:
    // a thin edge keeps it in sight. Buttons with an edge of their own, and
    // the dark theme, draw none.
    function test_disabledEdgeInTheLightTheme_data() {
        return [
            { tag: "secondary, light", type: "secondary", theme: "light", edge: true },
            { tag: "primary, light", type: "primary", theme: "light", edge: true },
            { tag: "stroke, light", type: "stroke", theme: "light", edge: false },
            { tag: "clear, light", type: "clear", theme: "light", edge: false },
            { tag: "secondary, dark", type: "secondary", theme: "dark", edge: false }
        ]
    }

    function test_disabledEdgeInTheLightTheme(data) {
        Theme.theme = data.theme
        const button = make({ type: data.type })
        const edge = findChild(button, "disabledEdge")
        verify(!edge.visible)
        button.enabled = false
        compare(edge.visible, data.edge)
        if (data.edge)
            verify(edge.border.color.hslLightness < Theme.colorBackgroundSecondary.hslLightness - 0.2)
    }

    function test_clickOnlyWhenReleasedInside() {
        const button = make({ type: "primary" })
        mousePress(button, 10, 10)
        sameColour(button.color, Theme.colorBrandDark, "pressed")
        mouseMove(button, button.width + 30, button.height + 30, -1, Qt.LeftButton)
        sameColour(button.color, Theme.colorBrand, "dragged out shows the enabled colour")
        mouseRelease(button, button.width + 30, button.height + 30)
        compare(clickSpy.count, 0)

        mousePress(button, 10, 10)
        mouseMove(button, button.width + 30, 10, -1, Qt.LeftButton)
        mouseMove(button, 12, 12, -1, Qt.LeftButton)
        sameColour(button.color, Theme.colorBrandDark, "back inside is pressed again")
        mouseRelease(button, 12, 12)
        compare(clickSpy.count, 1)
    }

    // The focus moves to the button before its handlers run.
    Component {
        id: focusProbe
        Item {
            property alias input: field
            property alias button: btn
            property bool focusedOnClick: false
            TextInput { id: field; width: 100; height: 20 }
            TextButton {
                id: btn
                y: 40
                onClicked: focusedOnClick = activeFocus && !field.activeFocus
            }
        }
    }

    function test_takesFocusBeforeClicked() {
        const probe = createTemporaryObject(focusProbe, testCase)
        probe.input.forceActiveFocus()
        verify(probe.input.activeFocus)
        mouseClick(probe.button)
        verify(probe.focusedOnClick)
        verify(probe.button.activeFocus)
    }

    function test_keysDoNotClick() {
        const button = make()
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(clickSpy.count, 0)
    }

    function test_disabledParent() {
        const holder = createTemporaryObject(disabledParent, testCase)
        const button = holder.button
        clickSpy.clear()
        clickSpy.target = button
        sameColour(button.color, Theme.colorBackgroundAdditive, "disabled background")
        sameColour(button.border.color, "#717171", "disabled border")
        mouseClick(button)
        compare(clickSpy.count, 0)
    }

    function test_statesPrevailOverUserBindings() {
        const button = createTemporaryObject(boundButton, testCase)
        compare(button.height, s(56))
        compare(button.iconSize, i(24))
        compare(button.margin, i(24))
        sameColour(button.enabledColor, Theme.colorBrand, "type colour over the user's")
        sameColour(button.color, Theme.colorBrand, "background")

        // Without a state the user's values hold.
        button.size = ""
        button.type = ""
        compare(button.height, 52)
        compare(button.iconSize, 40)
        compare(button.margin, 2)
        sameColour(button.color, "red", "user's colour without a type")
        button.type = "secondary"
        sameColour(button.color, Theme.colorGreen, "secondary")
    }

    function test_sizes_data() {
        return [
            { tag: "l", height: 56, icon: 24, margin: 24, pixel: 18, spacing: 12 },
            { tag: "m", height: 48, icon: 20, margin: 20, pixel: 16, spacing: 12 },
            { tag: "s", height: 40, icon: 18, margin: 16, pixel: 14, spacing: 8 },
            { tag: "xs", height: 32, icon: 16, margin: 12, pixel: 12, spacing: 8 }
        ]
    }

    function test_sizes(data) {
        const button = make({ size: data.tag })
        compare(button.height, s(data.height))
        compare(button.iconSize, i(data.icon))
        compare(button.margin, i(data.margin))
        compare(button.pixelSize, i(data.pixel))
        compare(button.spacing, i(data.spacing))
        compare(label(button).font.pixelSize, i(data.pixel))
    }

    function test_unknownStates() {
        const button = make({ type: "stroke", size: "xs" })
        compare(button.border.width, 1)
        button.type = "nothing"
        compare(button.border.width, 0)
        sameColour(button.color, Theme.colorBrand, "declared colours")
        button.size = ""
        compare(button.height, 0)
        compare(button.iconSize, i(24))
        compare(button.margin, i(24))
        compare(button.pixelSize, i(18))
        compare(button.spacing, i(12))
    }

    function test_contentWidth_data() {
        return [
            { tag: "before icon, size s", props: { size: "s", beforeIcon: "qrc:/icons/attention-red.svg", text: "Поддержка" },
              icons: 1, withText: true },
            { tag: "both icons", props: { size: "l", beforeIcon: "qrc:/icons/attention-red.svg",
                                          afterIcon: "qrc:/icons/attention-green.svg", text: "Выход" },
              icons: 2, withText: true },
            { tag: "icon only", props: { size: "m", beforeIcon: "qrc:/icons/attention-red.svg", text: "" },
              icons: 1, withText: false },
            { tag: "nothing", props: { size: "xs", text: "" }, icons: 0, withText: false }
        ]
    }

    function test_contentWidth(data) {
        const button = make(data.props)
        const textWidth = data.withText ? label(button).width : 0
        const pieces = data.icons + (data.withText ? 1 : 0)
        const row = data.icons * button.iconSize + textWidth + Math.max(0, pieces - 1) * button.spacing
        compare(button.contentWidth, 2 * button.margin + row)
        compare(button.width, button.contentWidth)
    }

    Component {
        id: narrowButton
        TextButton { width: 60; text: "Очень длинная надпись на маленькой кнопке" }
    }

    function test_longTextOverflowsEvenly() {
        const button = createTemporaryObject(narrowButton, testCase)
        compare(button.width, 60)
        const text = label(button)
        const row = text.parent
        compare(row.x, (button.width - row.width) / 2)
        verify(row.x < 0, "row at " + row.x + " in a button " + button.width + " wide")
        compare(text.text, "Очень длинная надпись на маленькой кнопке")
    }

    function test_afterText() {
        const button = make({ afterText: "12", enabled: false })
        const after = findChild(button, "afterTextLabel")
        compare(after.x, button.width - after.width - s(16))
        sameColour(after.color, Theme.colorTextPrimary, "after text")
    }

    function test_followsTheme() {
        const button = make({ type: "ghost" })
        sameColour(button.color, "#252525", "dark")
        Theme.theme = "light"
        sameColour(button.color, "#F2F2F2", "light")
    }
}
