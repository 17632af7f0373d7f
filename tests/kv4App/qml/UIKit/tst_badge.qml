import QtQuick
import QtTest
import kv4App
import "../contrast.js" as Contrast

TestCase {
    id: _testCase
    name: "KVBadge"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component {
        id: _badgeComponent
        KVBadge {}
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_defaults() {
        const badge = createTemporaryObject(_badgeComponent, _testCase)
        compare(badge.type, "secondary")
        compare(badge.size, "l")
        compare(badge.view, "l")
        compare(badge.text, "Badges")
        verify(Qt.colorEqual(badge.color, Theme.colorGreen))
        compare(badge.height, DpiSettings.scaling(32))
        compare(badge.radius, badge.height / 2)
        compare(badge.border.width, 0)
        compare(findChild(badge, "badgeText").font.pixelSize, DpiSettings.scaling(14))
    }

    function test_kinds_data() {
        return [
            { tag: "secondary", type: "secondary", colour: () => Theme.colorGreen },
            { tag: "attention", type: "attention", colour: () => Theme.colorRed },
            { tag: "system", type: "system", colour: () => Theme.colorBackgroundMain },
            { tag: "selected", type: "selected", colour: () => Theme.colorSelected },
            { tag: "unknown", type: "warning", colour: () => Theme.colorBrand }
        ]
    }

    function test_kinds(data) {
        const badge = createTemporaryObject(_badgeComponent, _testCase, { type: data.type })
        verify(Qt.colorEqual(badge.color, data.colour()))
        const switched = createTemporaryObject(_badgeComponent, _testCase, { type: "attention" })
        switched.type = data.type
        verify(Qt.colorEqual(switched.color, data.colour()))
        // The colour is read live from the theme.
        Theme.theme = "light"
        verify(Qt.colorEqual(badge.color, data.colour()))
    }

    function test_sizes_data() {
        return [
            { tag: "l", size: "l", height: 32, icon: 16, margin: 12, pixel: 14, spacing: 6 },
            { tag: "m", size: "m", height: 24, icon: 12, margin: 12, pixel: 12, spacing: 4 },
            { tag: "s", size: "s", height: 16, icon: 12, margin: 8, pixel: 10, spacing: 4 },
            { tag: "xs", size: "xs", height: 12, icon: 12, margin: 8, pixel: 10, spacing: 4 },
            { tag: "unknown", size: "xl", height: 0, icon: 24, margin: 24, pixel: 18, spacing: 12 }
        ]
    }

    function test_sizes(data) {
        // Given at creation, and switched to from another size.
        const created = createTemporaryObject(_badgeComponent, _testCase, { size: data.size })
        const switched = createTemporaryObject(_badgeComponent, _testCase, { size: "m" })
        switched.size = data.size
        for (const badge of [created, switched]) {
            compare(badge.view, data.size)
            compare(badge.height, DpiSettings.scaling(data.height))
            compare(badge.iconSize, Math.floor(DpiSettings.scaling(data.icon)))
            compare(badge.margin, Math.floor(DpiSettings.scaling(data.margin)))
            compare(badge.pixelSize, Math.floor(DpiSettings.scaling(data.pixel)))
            compare(badge.spacing, Math.floor(DpiSettings.scaling(data.spacing)))
            compare(findChild(badge, "badgeText").font.pixelSize, badge.pixelSize)
        }
    }

    function test_viewIsTheSizeByAnotherName() {
        const badge = createTemporaryObject(_badgeComponent, _testCase)
        badge.view = "m"
        compare(badge.size, "m")
        compare(badge.height, DpiSettings.scaling(24))
        badge.size = "s"
        compare(badge.view, "s")
        compare(badge.height, DpiSettings.scaling(16))
    }

    function test_widthFollowsTheContent_data() {
        return [
            { tag: "text only", before: "", after: "", icons: 0 },
            { tag: "leading icon", before: "qrc:/icons/lock-blue.svg", after: "", icons: 1 },
            { tag: "both icons", before: "qrc:/icons/lock-blue.svg", after: "qrc:/icons/clock-white.svg", icons: 2 }
        ]
    }

    function test_widthFollowsTheContent(data) {
        const badge = createTemporaryObject(_badgeComponent, _testCase,
                                            { text: "Терминал", beforeIcon: data.before, afterIcon: data.after })
        const label = findChild(badge, "badgeText")
        const expected = 2 * badge.margin + label.width + data.icons * (badge.iconSize + badge.spacing)
        compare(badge.contentWidth, expected)
        compare(badge.width, expected)
        const row = findChild(badge, "badgeRow")
        compare(row.x, (badge.width - row.width) / 2)
        compare(row.y, (badge.height - row.height) / 2)
        const narrow = badge.width
        badge.text = "Терминал и кухня"
        // The row lays itself out again before the next frame.
        tryVerify(() => badge.width > narrow)
        compare(badge.width, 2 * badge.margin + label.width + data.icons * (badge.iconSize + badge.spacing))
        compare(row.x, (badge.width - row.width) / 2)
    }

    function test_iconsAreDrawnInTheTextColour() {
        const badge = createTemporaryObject(_badgeComponent, _testCase, { beforeIcon: "qrc:/icons/lock-blue.svg" })
        const cell = findChild(badge, "beforeIcon")
        verify(cell.visible)
        verify(!findChild(badge, "afterIcon").visible)
        const overlay = findChild(cell, "iconOverlay")
        verify(Qt.colorEqual(overlay.color, badge.textColor))
        verify(Qt.colorEqual(findChild(badge, "badgeText").color, badge.textColor))
        compare(cell.width, badge.iconSize)
    }

    // The kinds the screens show keep their text legible (4.5:1) in both themes.
    function test_textStandsOut_data() {
        return [
            { tag: "secondary, dark", type: "secondary", theme: "dark" },
            { tag: "secondary, light", type: "secondary", theme: "light" },
            { tag: "system, dark", type: "system", theme: "dark" },
            { tag: "system, light", type: "system", theme: "light" }
        ]
    }

    function test_textStandsOut(data) {
        Theme.theme = data.theme
        const badge = createTemporaryObject(_badgeComponent, _testCase, { type: data.type })
        const ratio = Contrast.ratio(badge.color, findChild(badge, "badgeText").color)
        verify(ratio >= 4.5, data.tag + ": " + ratio.toFixed(2) + ":1")
    }

    function test_directColourReplacesTheKind() {
        const badge = createTemporaryObject(_badgeComponent, _testCase, { type: "attention" })
        badge.color = "#123456"
        verify(Qt.colorEqual(badge.color, "#123456"))
    }
}
