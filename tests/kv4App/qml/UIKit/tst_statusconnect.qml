import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVStatusConnect"
    width: 200
    height: 200
    when: windowShown
    visible: true

    Component {
        id: indicator
        KVStatusConnect {
            httpConnected: false
            localSyncIsEnabled: false
            localSyncIsConnected: false
        }
    }

    SignalSpy { id: clickSpy; signalName: "clicked" }

    function test_icon_data() {
        return [
            { tag: "cloud up, no peers", http: true, enabled: false, connected: false, icon: "connect-cloud" },
            { tag: "cloud up, peers off but up", http: true, enabled: false, connected: true, icon: "connect-cloud" },
            { tag: "cloud down, no peers", http: false, enabled: false, connected: true, icon: "disconnect-cloud" },
            { tag: "both up", http: true, enabled: true, connected: true, icon: "connect-cloud-connect-mqtt" },
            { tag: "peers down", http: true, enabled: true, connected: false, icon: "connect-cloud-disconnect-mqtt" },
            { tag: "cloud down", http: false, enabled: true, connected: true, icon: "disconnect-cloud-connect-mqtt" },
            { tag: "both down", http: false, enabled: true, connected: false, icon: "disconnect-cloud-disconnect-mqtt" }
        ]
    }

    function test_icon(data) {
        const button = createTemporaryObject(indicator, testCase)
        button.httpConnected = data.http
        button.localSyncIsEnabled = data.enabled
        button.localSyncIsConnected = data.connected
        compare(button.source, "qrc:/icons/connect/" + data.icon + ".svg")
        const image = findChild(button, "buttonIcon")
        tryCompare(image, "status", Image.Ready)
    }

    function test_sizeAndClick() {
        const button = createTemporaryObject(indicator, testCase)
        compare(button.size, "xl")
        compare(button.width, DpiSettings.scaling(64))
        compare(findChild(button, "imageArea").width, DpiSettings.scaling(24))
        clickSpy.target = button
        mouseClick(button)
        compare(clickSpy.count, 1)
    }
}
