import QtQuick
import QtTest
import kv4App

TestCase {
    name: "Theme"

    readonly property var switched: [
        ["colorBackgroundAdditive", "#404040", "#F2F2F2"],
        ["colorBackgroundBasic", "#252525", "#FFFFFF"],
        ["colorBackgroundBurger", "#404040", "#FFFFFF"],
        ["colorBackgroundCardPay", "#353535", "#EBEDF4"],
        ["colorBackgroundFieldComment", "#1D1D1D", "#EBEDF4"],
        ["colorBackgroundMain", "#1D1D1D", "#F2F2F2"],
        ["colorBackgroundPrimary", "#1D1D1D", "#FFFFFF"],
        ["colorBackgroundSecondary", "#252525", "#F2F2F2"],
        ["colorDivider", "#1D1D1D", "#EBEDF4"],
        ["colorIconPrimary", "#FFFFFF", "#404040"],
        ["colorIconSubsidiary", "#717171", "#9DA4AE"],
        ["colorStrokeDark", "#404040", "#EBEDF4"],
        ["colorTextDisable", "#717171", "#9DA4AE"],
        ["colorTextPrimary", "#FFFFFF", "#404040"],
        ["colorTextSecondary", "#9DA4AE", "#404040"]
    ]

    // A sample of the fixed colours, none of which any theme touches.
    readonly property var fixed: [
        ["colorBrand", "#009CF3"],
        ["colorGreen", "#64CC64"],
        ["colorRed", "#EC4D74"],
        ["colorOrange", "#F36E0E"],
        ["colorSelected", "#1A009CF3"],
        ["colorTextButton", "#FFFFFF"],
        ["colorIconSecondary", "#9DA4AE"],
        ["colorStrokeLight", "#9DA4AE"]
    ]

    function cleanup() {
        Theme.theme = "dark"
    }

    function checkColours(list, column, themeName) {
        for (const row of list)
            verify(Qt.colorEqual(Theme[row[0]], row[column]),
                   themeName + ": " + row[0] + " is " + Theme[row[0]] + ", expected " + row[column])
    }

    function test_startsDark() {
        compare(Theme.theme, "dark")
        verify(Theme.isDark)
        checkColours(switched, 1, "dark")
        checkColours(fixed, 1, "dark")
    }

    function test_switchesAndBack() {
        Theme.theme = "light"
        verify(!Theme.isDark)
        compare(Theme.stateGroup.state, "light")
        checkColours(switched, 2, "light")
        checkColours(fixed, 1, "light")
        Theme.theme = "dark"
        verify(Theme.isDark)
        checkColours(switched, 1, "dark again")
        checkColours(fixed, 1, "dark again")
    }

    // Every switched colour differs between the two themes.
    function test_fifteenColoursDiffer() {
        compare(switched.length, 15)
        for (const row of switched)
            verify(!Qt.colorEqual(row[1], row[2]), row[0])
    }

    // A binding that reads the palette follows a switch at once.
    Rectangle {
        id: swatch
        color: Theme.colorBackgroundMain
    }

    function test_bindingsFollow() {
        verify(Qt.colorEqual(swatch.color, "#1D1D1D"))
        Theme.theme = "light"
        verify(Qt.colorEqual(swatch.color, "#F2F2F2"))
    }

    function test_unknownName_data() {
        return [
            { tag: "unknown", name: "blue" },
            { tag: "empty", name: "" },
            { tag: "capitalised", name: "Dark" }
        ]
    }

    // A name that selects no state leaves the switched colours without their
    // theme values, keeps the fixed ones and is not dark.
    function test_unknownName(data) {
        Theme.theme = data.name
        verify(!Theme.isDark)
        checkColours(fixed, 1, data.tag)
        for (const row of switched) {
            verify(!Qt.colorEqual(Theme[row[0]], row[1]) && !Qt.colorEqual(Theme[row[0]], row[2]),
                   data.tag + ": " + row[0] + " kept a theme value")
        }
        Theme.theme = "light"
        checkColours(switched, 2, "light after " + data.tag)
    }
}
