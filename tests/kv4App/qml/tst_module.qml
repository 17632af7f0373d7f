import QtQuick
import QtTest
import kv4App

// The module loads in the test runner and its singleton core is reachable.
TestCase {
    name: "Module"

    function test_coreIsReachable() {
        verify(AppCore !== null)
        compare(typeof AppCore.runAction, "function")
        verify(AppCore.orderspage.allOrderViewModel !== null)
    }
}
