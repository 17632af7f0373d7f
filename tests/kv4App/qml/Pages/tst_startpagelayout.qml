import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "StartPageLayout"
    when: windowShown
    visible: true
    width: 1280
    height: 900

    Component {
        id: _authComponent
        AuthPage {}
    }

    Component {
        id: _blockComponent
        BlockPage {}
    }

    Component {
        id: _loadingComponent
        LoadingPage {}
    }

    function makePage(component, height) {
        const page = createTemporaryObject(component, _test, { width: 1280, height: height })
        verify(page !== null)
        waitForRendering(page)
        return page
    }

    function test_sidePanel_data() {
        return [
            { tag: "auth tall", component: _authComponent, panel: "authPanel", height: 900, panelHeight: 760 },
            { tag: "auth short", component: _authComponent, panel: "authPanel", height: 700, panelHeight: 684 },
            { tag: "lock tall", component: _blockComponent, panel: "codeWidget", height: 900, panelHeight: 760 },
            { tag: "lock short", component: _blockComponent, panel: "codeWidget", height: 700, panelHeight: 684 }
        ]
    }

    function test_sidePanel(data) {
        const page = makePage(data.component, data.height)
        const panel = findChild(page, data.panel)
        compare(panel.width, DpiSettings.scaling(428))
        compare(panel.height, Math.min(data.height - DpiSettings.scaling(16), DpiSettings.scaling(760)))
        compare(panel.x + panel.width, page.width - DpiSettings.scaling(8))
        compare(panel.y, (page.height - panel.height) / 2)
        verify(!page.isScrollPageVisible)
        verify(!page.visibleRemoveButton)

        const column = findChild(page, "productColumn")
        compare(column.x, DpiSettings.scaling(40))
        compare(column.y + column.height, page.height - DpiSettings.scaling(40))
        const help = findChild(page, "helpButton")
        compare(help.y + help.height, column.y - DpiSettings.scaling(24))
        const popup = findChild(page, "helpPopup")
        mouseClick(help)
        tryCompare(popup, "opened", true)
        compare(popup.x, DpiSettings.scaling(40))
        compare(popup.y + popup.height, column.y - DpiSettings.scaling(58))
        popup.close()
        compare(findChild(page, "versionLabel").text, "Версия приложения " + AppCore.authPage.shortVersionString)
    }

    function test_authPanelViews() {
        const page = makePage(_authComponent, 900)
        const swipe = findChild(page, "authSwipe")
        compare(swipe.height, findChild(page, "authPanel").height - DpiSettings.scaling(104))
        verify(!swipe.interactive)
        compare(findChild(page, "authPhone").phone, AppCore.authPage.makerSupportPhone)
        verify(findChild(page, "phoneLogout").visible)
        compare(findChild(page, "languageText").text, "Русский")
    }

    function test_validateMarksOnlyABlankDomain_data() {
        return [
            { tag: "empty", domain: "", valid: false },
            { tag: "blank", domain: "   ", valid: false },
            { tag: "text", domain: " demo ", valid: true }
        ]
    }

    function test_validateMarksOnlyABlankDomain(data) {
        const page = makePage(_authComponent, 900)
        const widget = findChild(page, "domainWidget")
        widget.domain = data.domain
        compare(page.validate(), data.valid)
        compare(widget.domainInput.isError, !data.valid)
    }

    function test_productLogoTapsOnlyOnTheAuthPage() {
        const auth = makePage(_authComponent, 900)
        const menu = createTemporaryObject(_spy, _test, { target: auth, signalName: "secretMenuCalled" })
        const logo = findChild(auth, "productLogo")
        for (let i = 0; i < 5; ++i)
            mouseClick(logo)
        compare(menu.count, 1)
        verify(!findChild(makePage(_blockComponent, 900), "productLogoTaps").enabled)
    }

    function test_loadingPage() {
        const page = makePage(_loadingComponent, 900)
        compare(findChild(page, "loadingStatus").text, "Пожалуйста ожидайте..." + AppCore.authPage.loadingStatus)
        const logo = findChild(page, "loadingLogo")
        compare(logo.width, DpiSettings.scaling(350))
        compare(logo.source, Qt.resolvedUrl(Theme.isDark ? "qrc:/icons/logo/kv-logo-text-dark.svg"
                                                          : "qrc:/icons/logo/kv-logo-text-light.svg"))
        const help = findChild(page, "helpButton")
        compare(help.x, DpiSettings.scaling(24))
        compare(help.y + help.height, page.height - DpiSettings.scaling(24))
        const support = findChild(page, "loadingSupport")
        compare(support.x, DpiSettings.scaling(24))
        compare(support.y, DpiSettings.scaling(24))
        verify(!page.isScrollPageVisible)
        verify(!page.visibleRemoveButton)
    }

    Component {
        id: _spy
        SignalSpy {}
    }
}
