import QtQuick
import QtTest
import kv4App

// The palette's behaviour: which colours follow the theme, that each of them
// really changes with it and comes back, that the two themes keep text and
// icons readable on their backgrounds, and that the other colours never move.
TestCase {
    name: "Theme"

    // The colours the theme switches.
    readonly property var switched: [
        "colorBackgroundAdditive", "colorBackgroundBasic", "colorBackgroundBurger", "colorBackgroundCardPay",
        "colorBackgroundFieldComment", "colorBackgroundMain", "colorBackgroundPrimary",
        "colorBackgroundSecondary", "colorDivider", "colorIconPrimary", "colorIconSubsidiary",
        "colorStrokeDark", "colorTextDisable", "colorTextPrimary", "colorTextSecondary",
        "colorTextGreen", "colorTextOrange", "colorTextRed"
    ]

    // A sample of the colours no theme touches.
    readonly property var fixed: [
        "colorBrand", "colorGreen", "colorRed", "colorOrange", "colorSelected", "colorTextButton",
        "colorIconSecondary", "colorStrokeLight", "colorBackgroundLight"
    ]

    function cleanup() {
        Theme.theme = "dark"
    }

    // The current values of the named colours, by name.
    function snapshot(names) {
        const values = {}
        for (const name of names)
            values[name] = String(Theme[name])
        return values
    }

    function sameColours(names, a, b) {
        for (const name of names) {
            if (!Qt.colorEqual(a[name], b[name]))
                return name
        }
        return ""
    }

    // Relative luminance, enough to tell light from dark.
    function lightness(c) {
        return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
    }

    function test_startsDark() {
        compare(Theme.theme, "dark")
        verify(Theme.isDark)
        compare(Theme.stateGroup.state, "dark")
    }

    // Every switched colour changes on a switch to light and comes back to
    // the very same value on the way back; the fixed ones never move.
    function test_switchChangesEverySwitchedColourAndBack() {
        const dark = snapshot(switched)
        const fixedBefore = snapshot(fixed)
        Theme.theme = "light"
        verify(!Theme.isDark)
        compare(Theme.stateGroup.state, "light")
        const light = snapshot(switched)
        for (const name of switched)
            verify(!Qt.colorEqual(dark[name], light[name]), name + " is the same in both themes")
        compare(sameColours(fixed, fixedBefore, snapshot(fixed)), "")
        Theme.theme = "dark"
        verify(Theme.isDark)
        compare(sameColours(switched, dark, snapshot(switched)), "")
        compare(sameColours(fixed, fixedBefore, snapshot(fixed)), "")
    }

    // Dark means dark backgrounds under light text and icons; light the
    // other way round.
    function test_themesKeepTextReadable_data() {
        return [
            { tag: "dark", theme: "dark", darkBackground: true },
            { tag: "light", theme: "light", darkBackground: false }
        ]
    }

    function test_themesKeepTextReadable(data) {
        Theme.theme = data.theme
        for (const background of ["colorBackgroundMain", "colorBackgroundBasic", "colorBackgroundPrimary"]) {
            for (const ink of ["colorTextPrimary", "colorIconPrimary"]) {
                const inkIsLighter = lightness(Theme[ink]) > lightness(Theme[background])
                compare(inkIsLighter, data.darkBackground, data.tag + ": " + ink + " on " + background)
            }
        }
    }

    // A binding that reads the palette follows a switch at once.
    Rectangle {
        id: swatch
        color: Theme.colorBackgroundMain
    }

    function test_bindingsFollow() {
        const before = String(swatch.color)
        Theme.theme = "light"
        verify(Qt.colorEqual(swatch.color, Theme.colorBackgroundMain))
        verify(!Qt.colorEqual(swatch.color, before))
        Theme.theme = "dark"
        verify(Qt.colorEqual(swatch.color, before))
    }

    function test_unknownName_data() {
        return [
            { tag: "unknown", name: "blue" },
            { tag: "empty", name: "" },
            { tag: "capitalised", name: "Dark" }
        ]
    }

    // A name that selects no state leaves the switched colours without the
    // values of either theme, keeps the fixed ones and is not dark; a known
    // name afterwards brings its theme back whole.
    function test_unknownName(data) {
        const dark = snapshot(switched)
        const fixedBefore = snapshot(fixed)
        Theme.theme = "light"
        const light = snapshot(switched)
        Theme.theme = data.name
        verify(!Theme.isDark)
        compare(sameColours(fixed, fixedBefore, snapshot(fixed)), "")
        for (const name of switched) {
            verify(!Qt.colorEqual(Theme[name], dark[name]) && !Qt.colorEqual(Theme[name], light[name]),
                   data.tag + ": " + name + " kept a theme value")
        }
        Theme.theme = "light"
        compare(sameColours(switched, light, snapshot(switched)), "")
    }
}
