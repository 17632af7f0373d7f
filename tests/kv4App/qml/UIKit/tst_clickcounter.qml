import QtQuick
import QtTest
import kv4App

// Quick taps counted up to the required one; a pause starts the count again.
TestCase {
    id: _testCase
    name: "ClickCounter"
    visible: true
    when: windowShown
    width: 200
    height: 200

    Component {
        id: _area
        Item {
            width: 100
            height: 100
            property alias counter: _counter
            KVClickCounter {
                id: _counter
                clickCountRequired: 3
                maxClickInterval: 400
            }
        }
    }

    function test_runOfQuickTaps() {
        const item = createTemporaryObject(_area, _testCase)
        const spy = createTemporaryObject(signalSpyComponent, _testCase, { target: item.counter, signalName: "triggered" })
        mouseClick(item.counter)
        mouseClick(item.counter)
        compare(spy.count, 0)
        mouseClick(item.counter)
        compare(spy.count, 1)
        // The count starts again after triggering.
        mouseClick(item.counter)
        mouseClick(item.counter)
        compare(spy.count, 1)
        mouseClick(item.counter)
        compare(spy.count, 2)
    }

    function test_pauseStartsAgain() {
        const item = createTemporaryObject(_area, _testCase)
        const spy = createTemporaryObject(signalSpyComponent, _testCase, { target: item.counter, signalName: "triggered" })
        mouseClick(item.counter)
        mouseClick(item.counter)
        wait(600)
        mouseClick(item.counter)
        compare(spy.count, 0)
        mouseClick(item.counter)
        mouseClick(item.counter)
        compare(spy.count, 1)
    }

    Component {
        id: _defaults
        Item {
            width: 100
            height: 100
            property alias counter: _defaultCounter
            KVClickCounter {
                id: _defaultCounter
            }
        }
    }

    // Taps on the counter with the given pauses before each; the triggers and
    // the count after the last tap.
    function test_series_data() {
        return [
            { tag: "five taps 900 ms apart", required: 5, pauses: [0, 900, 900, 900, 900], triggers: [5], count: 0 },
            { tag: "pause of the whole interval drops the run", required: 5, pauses: [0, 0, 0, 0, 1050], triggers: [], count: 1 },
            { tag: "ten quick taps", required: 5, pauses: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], triggers: [5, 10], count: 0 },
            { tag: "one required", required: 1, pauses: [0, 0, 0], triggers: [1, 2, 3], count: 0 },
            { tag: "none required", required: 0, pauses: [0, 0], triggers: [1, 2], count: 0 },
            { tag: "negative required", required: -2, pauses: [0, 0], triggers: [1, 2], count: 0 }
        ]
    }

    function test_series(data) {
        const item = createTemporaryObject(_defaults, _testCase)
        item.counter.clickCountRequired = data.required
        const spy = createTemporaryObject(signalSpyComponent, _testCase, { target: item.counter, signalName: "triggered" })
        const triggers = []
        for (let i = 0; i < data.pauses.length; ++i) {
            if (data.pauses[i] > 0)
                wait(data.pauses[i])
            const before = spy.count
            mouseClick(item.counter)
            if (spy.count > before)
                triggers.push(i + 1)
        }
        compare(triggers, data.triggers)
        compare(item.counter.clickCount, data.count)
    }

    function test_countDropsAfterInterval() {
        const item = createTemporaryObject(_area, _testCase)
        mouseClick(item.counter)
        mouseClick(item.counter)
        compare(item.counter.clickCount, 2)
        tryCompare(item.counter, "clickCount", 0, 1000)
    }

    function test_tapsBesideTheParentNeitherCountNorReset() {
        const item = createTemporaryObject(_area, _testCase)
        const spy = createTemporaryObject(signalSpyComponent, _testCase, { target: item.counter, signalName: "triggered" })
        mouseClick(item.counter)
        mouseClick(item.counter)
        mouseClick(_testCase, 150, 150)
        compare(item.counter.clickCount, 2)
        mouseClick(item.counter)
        compare(spy.count, 1)
    }

    property Component signalSpyComponent: Component {
        SignalSpy {}
    }
}
