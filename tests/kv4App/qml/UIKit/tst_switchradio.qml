import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVSwitchAndRadioButton"
    width: 500
    height: 400
    when: windowShown
    visible: true

    Component {
        id: switchComponent
        KVSwitch {}
    }

    Component {
        id: radioComponent
        KVRadioButton { width: 200; height: 40 }
    }

    // A list that keeps one selected value, as the settings choice lists do.
    Component {
        id: choiceList
        Column {
            id: _list
            property string selected: "b"
            Repeater {
                model: ["a", "b", "c"]
                KVRadioButton {
                    required property string modelData
                    objectName: "choice_" + modelData
                    width: 200
                    height: 40
                    text: modelData
                    checked: modelData === _list.selected
                    onClicked: _list.selected = modelData
                }
            }
        }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function s(n) { return DpiSettings.scaling(n) }

    function sameColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " expected " + expected)
    }

    function make(component, props) {
        const item = createTemporaryObject(component, testCase, props || {})
        verify(item)
        clickSpy.clear()
        clickSpy.target = item
        waitForRendering(item)
        return item
    }

    function test_switchSlidesAndColours() {
        const control = make(switchComponent)
        const track = findChild(control, "switchTrack")
        const knob = findChild(control, "switchKnob")
        fuzzyCompare(track.width, s(44), 0.01)
        fuzzyCompare(track.height, s(24), 0.01)
        compare(knob.x, 2)
        sameColour(track.color, "#9DA4AE", "off")
        sameColour(knob.color, "#FFFFFF", "knob")
        mouseClick(control)
        compare(control.checked, true)
        compare(clickSpy.count, 1)
        sameColour(track.color, "#64CC64", "on at once")
        verify(knob.x < track.width - knob.width - 2, "knob still moving")
        tryCompare(knob, "x", track.width - knob.width - 2, 500)
        mouseClick(control)
        compare(control.checked, false)
        sameColour(track.color, "#9DA4AE", "off again")
        tryCompare(knob, "x", 2, 500)
    }

    function test_switchText_data() {
        return [
            { tag: "without text", text: "" },
            { tag: "with text", text: "Использовать HTTPS" }
        ]
    }

    function test_switchText(data) {
        const control = make(switchComponent, { text: data.text })
        const label = findChild(control, "switchText")
        const track = findChild(control, "switchTrack")
        fuzzyCompare(label.leftPadding, track.width + s(12), 0.01)
        compare(label.text, data.text)
        sameColour(label.color, Theme.colorTextPrimary, "text")
        fuzzyCompare(track.x, control.leftPadding, 0.01)
        fuzzyCompare(track.y, control.height / 2 - track.height / 2, 0.01)
    }

    function test_radioClickDoesNotCheck() {
        const radio = make(radioComponent, { text: "Русский" })
        mouseClick(radio)
        compare(clickSpy.count, 1)
        compare(radio.checked, false)
    }

    function test_radioLook_data() {
        return [
            { tag: "unchecked", checked: false, mirror: false },
            { tag: "checked", checked: true, mirror: false },
            { tag: "mirrored", checked: true, mirror: true }
        ]
    }

    function test_radioLook(data) {
        const radio = make(radioComponent, { checked: data.checked, mirror: data.mirror, text: "x".repeat(100) })
        const ring = findChild(radio, "radioIndicator")
        const dot = findChild(radio, "radioDot")
        const label = findChild(radio, "radioText")
        sameColour(ring.border.color, data.checked ? Theme.colorGreen : Theme.colorStrokeLight, "ring")
        compare(dot.visible, data.checked)
        if (data.checked)
            sameColour(dot.color, Theme.colorGreen, "dot")
        sameColour(ring.color, "transparent", "inside of the ring")
        fuzzyCompare(ring.x, data.mirror ? 0 : radio.width - ring.width, 0.01)
        fuzzyCompare(ring.y, radio.height / 2 - ring.height / 2, 0.01)
        const pad = ring.width + radio.spacing
        fuzzyCompare(label.leftPadding, data.mirror ? pad : 0, 0.01)
        fuzzyCompare(label.rightPadding, data.mirror ? 0 : pad, 0.01)
        verify(label.truncated, "a long text is elided before the indicator")
    }

    function test_disabledRadioEmitsNothing() {
        const radio = make(radioComponent, { enabled: false })
        mouseClick(radio)
        compare(clickSpy.count, 0)
    }

    function test_singleChoiceKeepsTheOwnersBinding() {
        const list = createTemporaryObject(choiceList, testCase)
        waitForRendering(list)
        const rows = ["a", "b", "c"].map(v => findChild(list, "choice_" + v))
        compare(rows.map(r => r.checked), [false, true, false])
        mouseClick(rows[2])
        compare(list.selected, "c")
        compare(rows.map(r => r.checked), [false, false, true])
        mouseClick(rows[0])
        compare(rows.map(r => r.checked), [true, false, false])
        list.selected = "none"
        compare(rows.map(r => r.checked), [false, false, false])
    }
}
