import QtQuick
import QtTest
import kv4App

TestCase {
    id: _testCase
    name: "KVDivider"
    width: 200
    height: 100
    visible: true
    when: windowShown

    Component {
        id: _dividerComponent
        KVDivider { width: 120 }
    }

    function test_lineInTheMiddle_data() {
        return [
            { tag: "default height", height: undefined, y: 0 },
            { tag: "twenty high", height: 20, y: 9.5 },
            { tag: "three high", height: 3, y: 1 }
        ]
    }

    function test_lineInTheMiddle(data) {
        const divider = createTemporaryObject(_dividerComponent, _testCase)
        if (data.height !== undefined)
            divider.height = data.height
        const line = findChild(divider, "dividerLine")
        compare(line.y, data.y)
        compare(line.height, 1)
        compare(line.width, 120)
        verify(Qt.colorEqual(line.color, Theme.colorStrokeDark))
        divider.color = "#FF0000"
        verify(Qt.colorEqual(line.color, "#FF0000"))
    }
}
