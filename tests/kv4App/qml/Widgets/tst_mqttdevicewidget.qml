import QtQuick
import QtTest
import kv4App
import "../contrast.js" as Contrast

TestCase {
    id: _test
    name: "MqttDeviceWidget"
    when: windowShown
    visible: true
    width: 900
    height: 600

    ListModel { id: _devices }

    Component {
        id: _widgetComponent
        MqttDeviceWidget {
            width: 900
            height: 600
            model: _devices
        }
    }

    // An arrival `seconds` ago on the clock the device list stamps arrivals on.
    function secondsAgo(seconds) {
        return MonotonicClock.nowMs() - seconds * 1000
    }

    function fill(rows) {
        _devices.clear()
        for (const row of rows)
            _devices.append(row)
    }

    function makeWidget() {
        const widget = createTemporaryObject(_widgetComponent, _test)
        verify(widget !== null)
        waitForRendering(widget)
        return widget
    }

    function row(widget, index) {
        return findChild(findChild(widget, "devices.list"), "device_" + index)
    }

    function cleanup() {
        Theme.theme = "dark"
        _devices.clear()
    }

    function test_ageColourBoundaries_data() {
        return [
            { tag: "0", age: 0, colour: Theme.colorTextGreen },
            { tag: "9", age: 9, colour: Theme.colorTextGreen },
            { tag: "10", age: 10, colour: Theme.colorTextOrange },
            { tag: "29", age: 29, colour: Theme.colorTextOrange },
            { tag: "30", age: 30, colour: Theme.colorTextRed },
            { tag: "3600", age: 3600, colour: Theme.colorTextRed }
        ]
    }

    function test_ageColourBoundaries(data) {
        const widget = makeWidget()
        compare(widget.ageColor(data.age), data.colour)
    }

    // A row shows its true age from the moment it shows, never 0 until a
    // first tick, in the colour of that age, dot and label alike; then it
    // ages once a second.
    function test_rowsAgeOnceASecond() {
        fill([
            { name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: true, heardAt: secondsAgo(2) },
            { name: "Касса", uuid: "pk-2", type: "terminal", isMaster: false, heardAt: secondsAgo(20) },
            { name: "Очередь", uuid: "q-3", type: "queue", isMaster: false, heardAt: secondsAgo(100) }
        ])
        const widget = makeWidget()
        const old = row(widget, 2).diff
        verify(old >= 100, old)
        compare(findChild(row(widget, 2), "heartbeatDot").color, Theme.colorTextRed)

        tryVerify(function () { return row(widget, 2).diff > old }, 3000)
        verify(row(widget, 0).diff >= 2 && row(widget, 0).diff < 10)
        compare(findChild(row(widget, 0), "ageLabel").color, Theme.colorTextGreen)
        compare(findChild(row(widget, 1), "ageLabel").color, Theme.colorTextOrange)
        compare(findChild(row(widget, 1), "heartbeatDot").color, Theme.colorTextOrange)
        compare(findChild(row(widget, 2), "heartbeatDot").color, Theme.colorTextRed)
        compare(findChild(row(widget, 2), "ageLabel").text, row(widget, 2).diff + " с")
    }

    // Every state of the age reads at 4.5:1 on the light theme's white panel:
    // fresh, ageing, old and never heard from.
    function test_agesStandOut() {
        Theme.theme = "light"
        fill([
            { name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: false, heardAt: secondsAgo(2) },
            { name: "Касса", uuid: "pk-2", type: "terminal", isMaster: false, heardAt: secondsAgo(20) },
            { name: "Очередь", uuid: "q-3", type: "queue", isMaster: false, heardAt: secondsAgo(100) },
            { name: "Сборка", uuid: "pc-4", type: "package", isMaster: false, heardAt: 0 }
        ])
        const widget = makeWidget()
        tryVerify(function () { return row(widget, 1).diff >= 10 }, 3000)
        const seen = {}
        for (let i = 0; i < 4; ++i) {
            const label = findChild(row(widget, i), "ageLabel")
            const ratio = Contrast.ratio(label.color, widget.color)
            verify(ratio >= 4.5, label.text + ": " + ratio.toFixed(2) + ":1")
            seen[String(label.color)] = true
        }
        // The three states keep three colours.
        compare(Object.keys(seen).length, 3)
    }

    // A terminal that has never reported has no age: it reads "нет связи" in
    // red, never a number; an age reads in whole seconds with the Cyrillic
    // "с" and no sign, and never goes below 0, even for an arrival stamped
    // after now.
    function test_noAgeBelowZero() {
        fill([
            { name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: false, heardAt: 0 },
            { name: "Касса", uuid: "pk-2", type: "terminal", isMaster: false, heardAt: secondsAgo(-30) }
        ])
        const widget = makeWidget()
        wait(1100) // past the first tick
        compare(findChild(row(widget, 0), "ageLabel").text, "нет связи")
        compare(findChild(row(widget, 0), "ageLabel").color, Theme.colorTextRed)
        compare(findChild(row(widget, 0), "heartbeatDot").color, Theme.colorTextRed)
        compare(findChild(row(widget, 1), "ageLabel").text, "0 с")

        _devices.setProperty(0, "heardAt", secondsAgo(3))
        tryVerify(function () { return /^[3-9] с$/.test(findChild(row(widget, 0), "ageLabel").text) }, 2500)
        compare(findChild(row(widget, 0), "ageLabel").color, Theme.colorTextGreen)
    }

    // Name, kind badge and, for the master only, the master badge; the age
    // ends at the row's right edge either way.
    function test_rowContents() {
        fill([
            { name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: true, heardAt: secondsAgo(1) },
            { name: "Касса", uuid: "pk-2", type: "terminal", isMaster: false, heardAt: secondsAgo(1) },
            { name: "Сборка", uuid: "pk-3", type: "package", isMaster: false, heardAt: secondsAgo(1) },
            { name: "Очередь", uuid: "q-4", type: "queue", isMaster: false, heardAt: secondsAgo(1) },
            { name: "Другое", uuid: "x-5", type: "scale", isMaster: false, heardAt: secondsAgo(1) }
        ])
        const widget = makeWidget()
        compare(findChild(widget, "devices.title").text, "Устройства в сети")
        const kinds = ["Кухня", "Терминал", "Сборка", "Очередь", "scale"]
        for (let i = 0; i < kinds.length; ++i)
            compare(findChild(row(widget, i), "kindBadge").text, kinds[i])
        compare(findChild(row(widget, 0), "deviceName").text, "Кухня")
        const kind = findChild(row(widget, 0), "kindBadge")
        verify(kind.width > 0)
        compare(kind.height, DpiSettings.scaling(24))
        // The badge follows the name, 8 and a gap of 8 after it.
        const name = findChild(row(widget, 0), "deviceName")
        compare(kind.x, name.x + name.width + 2 * DpiSettings.scaling(8) + DpiSettings.scaling(8))
        const master = findChild(row(widget, 0), "masterBadge")
        verify(master.visible)
        compare(master.text, "Главный")
        const plain = row(widget, 1)
        verify(!findChild(plain, "masterBadge").visible)
        for (const r of [row(widget, 0), plain]) {
            const age = findChild(r, "ageLabel")
            compare(age.mapToItem(r, age.width, 0).x, r.width)
        }
        compare(plain.height, DpiSettings.scaling(48))
    }

    // Rows follow the model: a new terminal comes at the end, a changed one
    // in place, a removed one goes.
    function test_rowsFollowTheModel() {
        fill([{ name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: false, heardAt: secondsAgo(1) }])
        const widget = makeWidget()
        const list = findChild(widget, "devices.list")
        compare(list.count, 1)
        _devices.append({ name: "Касса", uuid: "pk-2", type: "terminal", isMaster: false, heardAt: secondsAgo(1) })
        compare(list.count, 2)
        tryVerify(function () { return row(widget, 1) !== null })
        compare(findChild(row(widget, 1), "deviceName").text, "Касса")
        _devices.setProperty(0, "isMaster", true)
        verify(findChild(row(widget, 0), "masterBadge").visible)
        _devices.remove(0)
        compare(list.count, 1)
        _devices.clear()
        compare(list.count, 0)
    }

    // A short list stands still; a long one can be dragged.
    function test_dragsOnlyWhenTaller() {
        fill([{ name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: false, heardAt: secondsAgo(1) }])
        const widget = makeWidget()
        const list = findChild(widget, "devices.list")
        verify(!list.interactive)
        for (let i = 0; i < 20; ++i)
            _devices.append({ name: "Касса " + i, uuid: "pk-" + i, type: "terminal", isMaster: false,
                              heardAt: secondsAgo(1) })
        tryVerify(function () { return list.interactive })
        mouseDrag(list, list.width / 2, list.height - 20, 0, -200)
        tryVerify(function () { return list.contentY > 0 })
    }

    // The ages stand still while the panel is hidden.
    function test_timersStopWhileHidden() {
        fill([{ name: "Кухня", uuid: "kt-1", type: "kitchen", isMaster: false, heardAt: secondsAgo(1) }])
        const widget = makeWidget()
        const timer = findChild(row(widget, 0), "ageTimer")
        verify(timer.running)
        widget.visible = false
        verify(!timer.running)
        widget.visible = true
        verify(timer.running)
    }
}
