import QtQuick
import QtTest
import kv4App

// One key of the on-screen keyboard, pressed and held with a real mouse.
TestCase {
    id: _testCase
    name: "KVKeyboardButton"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: _keyComponent
        KVKeyboardButton {
            x: 10
            y: 10
            width: 60
        }
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function spy(key, signalName) {
        return createTemporaryObject(_spyComponent, _testCase, { target: key, signalName: signalName })
    }

    function test_typesChooseTheFill_data() {
        return [
            { tag: "primary", type: "primary", colour: () => Theme.colorBackgroundPrimary },
            { tag: "second", type: "second", colour: () => Theme.colorBackgroundAdditive },
            { tag: "other keeps the given colour", type: "wide", given: "#123456", colour: () => "#123456" }
        ]
    }

    function test_typesChooseTheFill(data) {
        const props = { type: data.type }
        if (data.given)
            props.backgroundColor = data.given
        const key = createTemporaryObject(_keyComponent, _testCase, props)
        verify(Qt.colorEqual(key.backgroundColor, data.colour()))
        verify(Qt.colorEqual(key.color, data.colour()))
    }

    function test_defaults() {
        const key = createTemporaryObject(_keyComponent, _testCase, { width: undefined })
        compare(key.type, "primary")
        compare(key.height, DpiSettings.scaling(55))
        compare(key.radius, DpiSettings.scaling(8))
        verify(!findChild(key, "keyText").visible)
        verify(!findChild(key, "keyIcon").visible)
        key.text = "Й"
        verify(findChild(key, "keyText").visible)
        compare(findChild(key, "keyText").font.pixelSize, DpiSettings.scaling(16))
        key.icon = "qrc:/icons/close-gray.svg"
        verify(findChild(key, "keyIcon").visible)
    }

    function test_clickedAtThePress() {
        const key = createTemporaryObject(_keyComponent, _testCase, { text: "А" })
        const clicked = spy(key, "clicked")
        const released = spy(key, "released")
        mousePress(key)
        compare(clicked.count, 1)
        compare(released.count, 0)
        verify(Qt.colorEqual(key.color, Theme.colorBrand))
        // A press dragged off the key gives the fill back.
        mouseMove(key, key.width + 40, key.height / 2)
        verify(Qt.colorEqual(key.color, key.backgroundColor))
        mouseMove(key, key.width / 2, key.height / 2)
        verify(Qt.colorEqual(key.color, Theme.colorBrand))
        mouseRelease(key)
        compare(released.count, 1)
        compare(clicked.count, 1)
        verify(Qt.colorEqual(key.color, key.backgroundColor))
    }

    function test_doubleClick() {
        const key = createTemporaryObject(_keyComponent, _testCase, { text: "⇧" })
        const doubled = spy(key, "doubleClicked")
        const clicked = spy(key, "clicked")
        mouseDoubleClickSequence(key)
        compare(doubled.count, 1)
        compare(clicked.count, 2)
    }

    function test_pressAndHold() {
        const key = createTemporaryObject(_keyComponent, _testCase, { text: "⌫" })
        const held = spy(key, "pressAndHold")
        const released = spy(key, "released")
        mousePress(key)
        held.wait(3000)
        compare(held.count, 1)
        compare(released.count, 0)
        mouseRelease(key)
        compare(released.count, 1)
    }
}
