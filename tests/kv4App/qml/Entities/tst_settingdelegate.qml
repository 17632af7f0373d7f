import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "SettingDelegate"
    when: windowShown
    visible: true
    width: 400
    height: 400

    // The settings list as its widget builds it: one row per entry, the
    // entries copied into the row's properties, the last clicked action selected.
    Component {
        id: _listComponent
        Column {
            id: _list
            property string selectedAction: ""
            property var entries: []
            readonly property alias rows: _repeater
            width: 320

            Repeater {
                id: _repeater
                model: _list.entries
                SettingDelegate {
                    action: modelData.action
                    text: modelData.text
                    image: modelData.image
                    backgroundImageColor: modelData.backgroundImageColor
                    isSelected: action === _list.selectedAction
                    onClicked: (action) => _list.selectedAction = action
                }
            }
        }
    }

    Component {
        id: _rowComponent
        Item {
            width: 300
            height: 100
            readonly property alias row: _row
            SettingDelegate {
                id: _row
                modelData: ({})
            }
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function entries() {
        return [
            { text: "Тема", action: "open_theme", image: "qrc:/icons/settings-white.svg",
              backgroundImageColor: Theme.colorOrange },
            { text: "Язык", action: "open_language", image: "qrc:/icons/globe-gray.svg",
              backgroundImageColor: Theme.colorOrange },
            { text: "Mqtt", action: "open_mqtt", image: "qrc:/icons/connect/connect-cloud.svg",
              backgroundImageColor: "#EAEAEA" }
        ]
    }

    function makeList(selected) {
        const list = createTemporaryObject(_listComponent, _test,
                                           { entries: entries(), selectedAction: selected })
        verify(list !== null)
        compare(list.rows.count, 3)
        waitForRendering(list)
        return list
    }

    function makeRow(props) {
        const holder = createTemporaryObject(_rowComponent, _test)
        verify(holder !== null)
        for (const key in props)
            holder.row[key] = props[key]
        waitForRendering(holder)
        return holder.row
    }

    function spyOn(row) {
        return createTemporaryObject(_spyComponent, _test, { target: row, signalName: "clicked" })
    }

    function part(row, name) {
        const item = findChild(row, name)
        verify(item !== null, name)
        return item
    }

    property string savedTheme: ""

    function initTestCase() {
        savedTheme = Theme.theme
    }

    function cleanup() {
        Theme.theme = savedTheme
    }

    function s(x) {
        return DpiSettings.scaling(x)
    }

    function test_defaults() {
        const row = makeRow({})
        compare(row.action, "")
        compare(row.text, "")
        compare(row.image, "")
        compare(row.isSelected, false)
        compare(row.backgroundImageColor, Theme.colorBrand)
        compare(part(row, "settingIconTile").color, Theme.colorBrand)
        compare(row.color, Qt.color("transparent"))
        compare(row.width, row.parent.width)
        row.parent.width = 250
        compare(row.width, 250)
        compare(part(row, "settingMouseArea").cursorShape, Qt.PointingHandCursor)
    }

    function test_geometry_data() {
        // Places in the row's own coordinates, as x, y, width, height.
        return [
            { tag: "row", name: "", x: 0, y: 0, w: 300, h: s(56) },
            { tag: "icon tile", name: "settingIconTile", x: s(12), y: s(12), w: s(32), h: s(32) },
            { tag: "icon", name: "settingIcon", x: s(16), y: s(16), w: s(24), h: s(24) },
            { tag: "caption", name: "settingCaption", x: s(12 + 32 + 16), y: s(12), h: s(32) },
            { tag: "mouse area", name: "settingMouseArea", x: 0, y: 0, w: 300, h: s(56) }
        ]
    }

    function test_geometry(data) {
        const row = makeRow({ text: "Тема", image: "qrc:/icons/settings-white.svg" })
        const item = data.name === "" ? row : part(row, data.name)
        const place = item.mapToItem(row, 0, 0)
        fuzzyCompare(place.x, data.x, 0.01)
        fuzzyCompare(place.y, data.y, 0.01)
        if (data.w !== undefined)
            fuzzyCompare(item.width, data.w, 0.01)
        fuzzyCompare(item.height, data.h, 0.01)
    }

    function test_shapesAndFont() {
        const row = makeRow({ text: "Тема" })
        fuzzyCompare(row.radius, s(8), 0.01)
        fuzzyCompare(part(row, "settingIconTile").radius, s(6), 0.01)
        const caption = part(row, "settingCaption")
        fuzzyCompare(caption.font.pixelSize, Math.trunc(s(16)), 0.01)
        compare(caption.font.weight, Font.DemiBold)
        compare(caption.verticalAlignment, Text.AlignVCenter)
        compare(caption.wrapMode, Text.WordWrap)
    }

    function test_entryShown_data() {
        const list = entries()
        return list.map((entry, i) => ({ tag: entry.text, index: i, entry: entry }))
    }

    function test_entryShown(data) {
        const list = makeList("")
        const row = list.rows.itemAt(data.index)
        const caption = part(row, "settingCaption")
        const icon = part(row, "settingIcon")
        const tile = part(row, "settingIconTile")
        compare(caption.text, data.entry.text)
        compare(caption.lineCount, 1)
        compare(String(icon.source), data.entry.image)
        tryCompare(icon, "status", Image.Ready)
        compare(tile.color, Qt.color(data.entry.backgroundImageColor))
        compare(row.width, list.width)
        // The caption stands right of the tile and never over it.
        const tileRight = tile.mapToItem(row, tile.width, 0).x
        verify(caption.mapToItem(row, 0, 0).x >= tileRight)
        verify(caption.mapToItem(row, caption.contentWidth, 0).x <= row.width)
    }

    function test_longCaptionWrapsRightOfTheTile() {
        const row = makeRow({ text: "Очень длинная подпись настройки, которая не помещается в одну строку" })
        const caption = part(row, "settingCaption")
        const tile = part(row, "settingIconTile")
        verify(caption.lineCount > 1, String(caption.lineCount))
        verify(caption.mapToItem(row, 0, 0).x >= tile.mapToItem(row, tile.width, 0).x)
        verify(caption.contentWidth <= caption.width)
        verify(caption.mapToItem(row, caption.width, 0).x <= row.width)
    }

    function test_clickReportsAction_data() {
        return [
            { tag: "theme on the tile", index: 0, x: s(20), action: "open_theme" },
            { tag: "language on the caption", index: 1, x: s(80), action: "open_language" },
            { tag: "mqtt at the right end", index: 2, x: 310, action: "open_mqtt" },
            { tag: "mqtt at the left edge", index: 2, x: 1, action: "open_mqtt" }
        ]
    }

    function test_clickReportsAction(data) {
        const list = makeList("")
        const row = list.rows.itemAt(data.index)
        const spy = spyOn(row)
        mouseClick(row, data.x, row.height / 2)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], data.action)
        compare(list.selectedAction, data.action)
    }

    function test_pressHighlights_data() {
        return [
            { tag: "released inside", x: 0.5, y: 0.5, clicks: 1 },
            { tag: "released below the row", x: 0.5, y: 1.5, clicks: 0 },
            { tag: "released right of the row", x: 1.2, y: 0.5, clicks: 0 }
        ]
    }

    function test_pressHighlights(data) {
        const row = makeRow({ action: "open_theme", text: "Тема" })
        const spy = spyOn(row)
        const x = row.width * data.x
        const y = row.height * data.y
        mousePress(row, row.width / 2, row.height / 2)
        compare(row.color, Theme.colorSelected)
        mouseMove(row, x, y, -1, Qt.LeftButton)
        compare(row.color, Theme.colorSelected)
        mouseRelease(row, x, y)
        compare(spy.count, data.clicks)
        compare(row.color, Qt.color("transparent"))
    }

    function test_pressOnAnotherRowHighlightsBoth() {
        const list = makeList("open_theme")
        const selected = list.rows.itemAt(0)
        const other = list.rows.itemAt(2)
        compare(selected.color, Theme.colorSelected)
        compare(other.color, Qt.color("transparent"))
        mousePress(other, other.width / 2, other.height / 2)
        compare(other.color, Theme.colorSelected)
        compare(selected.color, Theme.colorSelected)
        mouseMove(other, other.width / 2, other.height * 2, -1, Qt.LeftButton)
        mouseRelease(other, other.width / 2, other.height * 2)
        compare(other.color, Qt.color("transparent"))
        compare(selected.color, Theme.colorSelected)
        compare(list.selectedAction, "open_theme")
    }

    function test_selectionFollowsClicks_data() {
        return [
            { tag: "nothing selected, language clicked", start: "", click: 1 },
            { tag: "theme selected, mqtt clicked", start: "open_theme", click: 2 },
            { tag: "mqtt selected, theme clicked", start: "open_mqtt", click: 0 },
            { tag: "language selected, language clicked again", start: "open_language", click: 1 }
        ]
    }

    function test_selectionFollowsClicks(data) {
        const list = makeList(data.start)
        const clicked = list.rows.itemAt(data.click)
        mouseClick(clicked, clicked.width / 2, clicked.height / 2)
        compare(list.selectedAction, clicked.action)
        for (let i = 0; i < list.rows.count; ++i) {
            const row = list.rows.itemAt(i)
            compare(row.isSelected, i === data.click, row.action)
            compare(row.color, i === data.click ? Theme.colorSelected : Qt.color("transparent"), row.action)
        }
    }

    function test_onlyCaptionFollowsTheme_data() {
        return [
            { tag: "dark", theme: "dark", caption: "#FFFFFF" },
            { tag: "light", theme: "light", caption: "#404040" }
        ]
    }

    function test_onlyCaptionFollowsTheme(data) {
        Theme.theme = data.theme
        const list = makeList("open_language")
        const tiles = ["#F36E0E", "#F36E0E", "#EAEAEA"]
        for (let i = 0; i < list.rows.count; ++i) {
            const row = list.rows.itemAt(i)
            compare(part(row, "settingCaption").color, Qt.color(data.caption), row.action)
            compare(part(row, "settingIconTile").color, Qt.color(tiles[i]), row.action)
        }
        compare(list.rows.itemAt(1).color, Qt.color("#1A009CF3"))
    }
}
