import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "DialogFooter"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: footerComponent
        DialogFooter { width: 400 }
    }

    SignalSpy { id: acceptedSpy; signalName: "accepted" }
    SignalSpy { id: rejectedSpy; signalName: "rejected" }

    function make(props) {
        const footer = createTemporaryObject(footerComponent, testCase, props || {})
        acceptedSpy.clear()
        rejectedSpy.clear()
        acceptedSpy.target = footer
        rejectedSpy.target = footer
        return footer
    }

    function test_defaults() {
        const footer = make()
        compare(footer.height, DpiSettings.scaling(72))
        compare(footer.y, testCase.height - footer.height)
        verify(Qt.colorEqual(footer.color, Theme.colorBackgroundSecondary))
        const accept = findChild(footer, "acceptButton")
        const reject = findChild(footer, "rejectButton")
        compare(accept.text, "Продолжить")
        compare(reject.text, "Отмена")
        compare(accept.type, "secondary")
        compare(reject.type, "clear-white")
        compare(accept.size, "s")
        compare(reject.x, DpiSettings.scaling(24))
        compare(accept.x + accept.width, footer.width - DpiSettings.scaling(24))
        compare(accept.width, accept.contentWidth)
        compare(accept.y, (footer.height - accept.height) / 2)
    }

    function test_clicks() {
        const footer = make()
        mouseClick(findChild(footer, "acceptButton"))
        mouseClick(findChild(footer, "rejectButton"))
        mouseClick(findChild(footer, "rejectButton"))
        compare(acceptedSpy.count, 1)
        compare(rejectedSpy.count, 2)
        footer.enableAccept = false
        const accept = findChild(footer, "acceptButton")
        verify(Qt.colorEqual(accept.color, Theme.colorBackgroundAdditive))
        mouseClick(accept)
        compare(acceptedSpy.count, 1)
    }

    function test_acceptWidth_data() {
        return [
            { tag: "both buttons", props: {}, full: false },
            { tag: "no reject", props: { visibleReject: false }, full: true },
            { tag: "no reject, content width", props: { visibleReject: false, fullWidthAccept: false }, full: false },
            { tag: "full width asked with reject shown", props: { fullWidthAccept: true }, full: false }
        ]
    }

    function test_acceptWidth(data) {
        const footer = make(data.props)
        const accept = findChild(footer, "acceptButton")
        compare(accept.width, data.full ? footer.width - DpiSettings.scaling(48) : accept.contentWidth)
        compare(accept.x + accept.width, footer.width - DpiSettings.scaling(24))
    }

    function test_sizeAndTexts() {
        const footer = make({ buttonSize: "m", acceptText: "Применить", rejectText: "Назад", visibleAccept: false })
        const accept = findChild(footer, "acceptButton")
        const reject = findChild(footer, "rejectButton")
        compare(reject.size, "m")
        compare(reject.height, DpiSettings.scaling(48))
        compare(accept.text, "Применить")
        compare(reject.text, "Назад")
        verify(!accept.visible)
    }
}
