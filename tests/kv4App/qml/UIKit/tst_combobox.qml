import QtQuick
import QtTest
import kv4App

// The drop-down selector opened, stepped and chosen from with real clicks and keys.
TestCase {
    id: _testCase
    name: "KVComboBox"
    width: 400
    height: 500
    visible: true
    when: windowShown

    readonly property var levels: ["Debug", "Info", "Warning", "Critical", "Fatal"]

    Component {
        id: _comboComponent
        KVComboBox {
            x: 20
            y: 20
        }
    }

    // The service menu's use: a plain list with its own rows, none marked.
    Component {
        id: _levelsComponent
        KVComboBox {
            id: _levels
            x: 20
            y: 20
            model: _testCase.levels
            delegate: KVComboBoxDelegate {
                objectName: "levelRow" + index
                text: modelData
                width: _levels.width
            }
        }
    }

    readonly property var rooms: [{ name: "Зал", code: "hall" }, { name: "Бар", code: "bar" },
                                  { name: "Терраса", code: "terrace" }]

    ListModel {
        id: _roomsModel
        ListElement { name: "Зал" }
        ListElement { name: "Бар" }
        ListElement { name: "Терраса" }
    }

    Component {
        id: _spyComponent
        SignalSpy { signalName: "activated" }
    }

    function cleanup() {
        Theme.theme = "dark"
    }

    function make(props) {
        const combo = createTemporaryObject(_comboComponent, _testCase, props || {})
        return combo
    }

    function list(combo) {
        return combo.popup.contentItem
    }

    function row(combo, index) {
        return list(combo).itemAtIndex(index)
    }

    function openByClick(combo) {
        mouseClick(combo)
        tryCompare(combo.popup, "opened", true)
        // The popup takes its place on the next frame, as a user sees it.
        waitForRendering(list(combo))
        return combo.popup
    }

    function test_defaults() {
        const combo = make({ model: _testCase.levels })
        compare(combo.width, DpiSettings.scaling(289))
        compare(combo.height, DpiSettings.scaling(48))
        compare(combo.currentIndex, 0)
        compare(combo.displayText, "Debug")
        compare(combo.opacity, 1)
        compare(combo.background.border.width, 0)
        verify(Qt.colorEqual(combo.background.color, Theme.colorBackgroundSecondary))
        compare(combo.indicator.x, combo.width - DpiSettings.scaling(27))
        compare(combo.indicator.y, (combo.height - combo.indicator.height) / 2)
        compare(combo.indicator.source, "qrc:/icons/arrow-down-gray.svg")
        compare(combo.indicator.status, Image.Ready)
        verify(!combo.popup.visible)
    }

    function test_errorAndDisabled() {
        const combo = make({ model: _testCase.levels, isError: true })
        compare(combo.background.border.width, 1)
        verify(Qt.colorEqual(combo.background.border.color, Theme.colorRed))
        combo.isError = false
        compare(combo.background.border.width, 0)
        combo.enabled = false
        compare(combo.opacity, 0.5)
        mouseClick(combo)
        wait(50)
        verify(!combo.popup.visible)
    }

    function test_pickARowByClick() {
        const combo = make({ model: _testCase.levels })
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: combo })
        const popup = openByClick(combo)
        compare(popup.y, combo.height + DpiSettings.scaling(4))
        compare(popup.width, combo.width)
        tryCompare(combo.indicator, "rotation", 180, 1000)
        mouseClick(row(combo, 2))
        tryCompare(popup, "visible", false)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 2)
        compare(combo.currentIndex, 2)
        compare(combo.displayText, "Warning")
        tryCompare(combo.indicator, "rotation", 0, 1000)
    }

    function test_pressOutsideClosesWithoutChange() {
        const combo = make({ model: _testCase.levels })
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: combo })
        openByClick(combo)
        mouseClick(_testCase, 380, 480)
        tryCompare(combo.popup, "visible", false)
        compare(combo.currentIndex, 0)
        compare(spy.count, 0)
    }

    // Keys on the focused field: arrows step the closed box, Space opens it,
    // arrows then move the highlight and Return takes it, Escape drops it.
    function test_keys_data() {
        return [
            { tag: "down steps", keys: [Qt.Key_Down], index: 1, activated: [1] },
            { tag: "down twice, up once", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], index: 1, activated: [1, 2, 1] },
            { tag: "up at the first stays", keys: [Qt.Key_Up], index: 0, activated: [] },
            { tag: "open, move, return", keys: [Qt.Key_Space, Qt.Key_Down, Qt.Key_Down, Qt.Key_Return], index: 2, activated: [2] },
            { tag: "open, move, escape", keys: [Qt.Key_Space, Qt.Key_Down, Qt.Key_Escape], index: 0, activated: [] }
        ]
    }

    function test_keys(data) {
        const combo = make({ model: _testCase.levels })
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: combo })
        combo.forceActiveFocus()
        for (const key of data.keys) {
            keyClick(key)
            if (key === Qt.Key_Space)
                tryCompare(combo.popup, "opened", true)
        }
        tryCompare(combo.popup, "visible", false)
        compare(combo.currentIndex, data.index)
        const activated = []
        for (let i = 0; i < spy.count; ++i)
            activated.push(spy.signalArguments[i][0])
        compare(activated, data.activated)
    }

    // The open list is as tall as its rows up to the limit, then scrolls.
    function test_popupHeight_data() {
        return [
            { tag: "five rows fit", rows: 5, scrolls: false },
            { tag: "six rows scroll", rows: 6, scrolls: true },
            { tag: "one row", rows: 1, scrolls: false }
        ]
    }

    function test_popupHeight(data) {
        const model = []
        for (let i = 0; i < data.rows; ++i)
            model.push("Строка " + i)
        const combo = make({ model: model })
        const popup = openByClick(combo)
        const rowsHeight = data.rows * DpiSettings.scaling(48)
        const limit = DpiSettings.scaling(260)
        compare(popup.height, Math.min(rowsHeight, limit))
        const bar = list(combo).verticalBar
        compare(bar.size < 1, data.scrolls)
        compare(list(combo).interactive, true)
    }

    function test_rowColours() {
        const combo = make({ model: _testCase.levels, currentIndex: 1 })
        openByClick(combo)
        const current = row(combo, 1)
        const other = row(combo, 3)
        verify(current.isCurrentIndex)
        verify(!other.isCurrentIndex)
        verify(Qt.colorEqual(current.background.color, Theme.colorGreen))
        verify(Qt.colorEqual(other.background.color, Theme.colorBackgroundBasic))
        compare(current.width, combo.width)
        compare(current.height, DpiSettings.scaling(48))
        // Hovered: the brand colour at half strength, the current row stays green.
        mouseMove(other, 10, 10)
        tryVerify(() => Qt.colorEqual(other.background.color, Theme.colorBrand))
        compare(other.background.opacity, 0.5)
        compare(other.contentItem.opacity, 1)
        mouseMove(current, 10, 10)
        tryVerify(() => Qt.colorEqual(other.background.color, Theme.colorBackgroundBasic))
        verify(Qt.colorEqual(current.background.color, Theme.colorGreen))
        compare(current.background.opacity, 1)
        // A theme switch recolours the open list at once.
        Theme.theme = "light"
        verify(Qt.colorEqual(other.background.color, Theme.colorBackgroundBasic))
        verify(Qt.colorEqual(current.contentItem.color, Theme.colorTextPrimary))
    }

    function test_textRoleNamesTheShownRole_data() {
        return [
            { tag: "array of objects", model: _testCase.rooms },
            { tag: "list model", model: _roomsModel }
        ]
    }

    function test_textRoleNamesTheShownRole(data) {
        const combo = make({ model: data.model, textRole: "name" })
        compare(combo.displayText, "Зал")
        openByClick(combo)
        compare(row(combo, 2).text, "Терраса")
        mouseClick(row(combo, 1))
        tryCompare(combo.popup, "visible", false)
        compare(combo.displayText, "Бар")
    }

    function test_ownRowsMarkNothing() {
        const combo = createTemporaryObject(_levelsComponent, _testCase, { currentIndex: 4 })
        const spy = createTemporaryObject(_spyComponent, _testCase, { target: combo })
        compare(combo.displayText, "Fatal")
        openByClick(combo)
        const rows = [0, 1, 2, 3, 4].map(i => row(combo, i))
        compare(rows.map(r => r.text), _testCase.levels)
        verify(rows.every(r => !r.isCurrentIndex))
        mouseClick(rows[3])
        tryCompare(combo.popup, "visible", false)
        compare(spy.signalArguments[0][0], 3)
        compare(combo.currentIndex, 3)
    }
}
