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

    property Component signalSpyComponent: Component {
        SignalSpy {}
    }
}
