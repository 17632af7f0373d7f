import QtQuick
import QtTest
import kv4App

TestCase {
    name: "DpiSettings"

    property real savedDpi: 0

    function init() { savedDpi = DpiSettings.dpi }
    function cleanup() { DpiSettings.dpi = savedDpi }

    function test_scaling_data() {
        return [
            { tag: "96 dpi: unchanged", dpi: 96, x: 100, expected: 100 },
            { tag: "just below 120: unchanged", dpi: 119.9, x: 100, expected: 100 },
            { tag: "120 dpi: three quarters", dpi: 120, x: 100, expected: 75 },
            { tag: "160 dpi: reference", dpi: 160, x: 100, expected: 100 },
            { tag: "240 dpi: one and a half", dpi: 240, x: 100, expected: 150 },
            { tag: "not rounded", dpi: 240, x: 7, expected: 10.5 }
        ]
    }

    function test_scaling(data) {
        DpiSettings.dpi = data.dpi
        compare(DpiSettings.scaling(data.x), data.expected)
    }

    function test_bindingFollowsDensity() {
        const probe = createTemporaryQmlObject(
            "import QtQuick; import kv4App; Item { width: DpiSettings.scaling(64) }", this)
        DpiSettings.dpi = 160
        compare(probe.width, 64)
        DpiSettings.dpi = 320
        compare(probe.width, 128)
    }
}
