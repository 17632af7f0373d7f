import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVNotifyDot"
    width: 200
    height: 200
    when: windowShown
    visible: true

    Component {
        id: dotComponent
        KVNotifyDot {}
    }

    function test_label_data() {
        return [
            { tag: "none", points: 0, visible: false, text: "0" },
            { tag: "negative", points: -3, visible: false, text: "-3" },
            { tag: "one", points: 1, visible: true, text: "1" },
            { tag: "99", points: 99, visible: true, text: "99" },
            { tag: "100", points: 100, visible: true, text: "99+" },
            { tag: "many", points: 12345, visible: true, text: "99+" }
        ]
    }

    function test_label(data) {
        const dot = createTemporaryObject(dotComponent, testCase, { points: data.points })
        compare(dot.visible, data.visible)
        compare(dot.countText, data.text)
        const label = findChild(dot.item, "notifyDotLabel")
        verify(label)
        compare(label.text, data.text)
        verify(Qt.colorEqual(dot.item.color, Theme.colorRed))
        verify(dot.item.width > label.implicitWidth)
    }

    function test_dotType() {
        const dot = createTemporaryObject(dotComponent, testCase, { type: "dot", points: 250, color: "#00FF00" })
        verify(dot.visible)
        compare(findChild(dot.item, "notifyDotLabel"), null)
        const circle = dot.item.children[0]
        compare(circle.width, DpiSettings.scaling(6))
        compare(circle.x, 1)
        verify(Qt.colorEqual(circle.color, "#00FF00"))
    }

    function test_typeChoosesThePiece_data() {
        return [
            { tag: "label", type: "label", pill: true },
            { tag: "empty", type: "", pill: true },
            { tag: "other", type: "Dot", pill: true },
            { tag: "dot", type: "dot", pill: false }
        ]
    }

    function test_typeChoosesThePiece(data) {
        const dot = createTemporaryObject(dotComponent, testCase, { points: 7 })
        dot.type = data.type
        compare(findChild(dot.item, "notifyDotLabel") !== null, data.pill)
        // Switching back replaces the loaded piece again.
        dot.type = data.pill ? "dot" : "label"
        compare(findChild(dot.item, "notifyDotLabel") !== null, !data.pill)
    }
}
