import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// The authorisation page: connects the terminal to its tenant by the domain,
// by itself at start when a domain is stored. Around the sign-in: the
// language panel, the support phone with the exit, the hot-key hint, the
// version, and five quick taps on the product logo for the service menu.
IPage {
    id: _page

    signal signed()
    signal secretMenuCalled()
    // The window's hot keys: the domain field's Backspace strokes go
    // through their hold.
    property HotKeys hotKeys: null

    isScrollPageVisible: false
    visibleRemoveButton: false
    // The domain is typed from the first moment the page shows, no touch
    // needed; with the on-screen keyboard a touch on the field opens it.
    keyReceiver: UiSettings.useVirtualKeyboard ? null : _domainWidget.domainInput.textField

    function validate(): bool {
        if (_domainWidget.domain.trim() === "") {
            _domainWidget.domainInput.isError = true
            return false
        }
        return true
    }

    // Every sign-in starts here, by key, by touch or by itself at start: one
    // under way takes no second press (the hot keys reach this page while
    // its field and button are disabled, and keys bounce).
    function domainAuth(domain: string) {
        if (_domainWidget.isLoading)
            return
        _domainWidget.isLoading = true
        showStatus("")
        AppCore.dispatch("auth_domain", { "domain": domain.trim() }, function (message) {
            _domainWidget.isLoading = false
            if (message) {
                showStatus(String(message))
                return
            }
            _frame.helpPopup.close()
            _page.signed()
        })
    }

    // The answer of a sign-in under the button: a failure in red, or the
    // notice that the registration request went, with what to do next.
    function showStatus(text: string) {
        const notice = text !== "" && AppCore.authPage.isRegistrationNotice(text)
        _domainWidget.statusIsNotice = notice
        _domainWidget.statusText = text
        _domainWidget.advAuthStatusText = notice
            ? qsTr("Когда терминал примут в бэк-офисе, нажмите «Войти» ещё раз.") : ""
    }

    function signIn() {
        if (validate())
            domainAuth(_domainWidget.domain)
    }

    function keyEnterPressed() {
        signIn()
    }

    // The field is disabled while a sign-in runs; it takes the keys again after.
    Connections {
        target: _domainWidget
        function onIsLoadingChanged() {
            if (!_domainWidget.isLoading && KeyOwner.currentReceiver() === _page.keyReceiver)
                KeyOwner.giveKeys()
        }
    }

    StackView.onActivated: _frame.helpPopup.open()
    StackView.onDeactivating: _frame.helpPopup.close()

    Component.onCompleted: {
        if (_domainWidget.domain.trim() !== "")
            domainAuth(_domainWidget.domain)
    }

    StartPageFrame {
        id: _frame
        countLogoClicks: true
        onLogoTriggered: _page.secretMenuCalled()
    }

    Column {
        id: _panel
        objectName: "authPanel"
        width: DpiSettings.scaling(428)
        height: Math.min(_page.height - DpiSettings.scaling(16), DpiSettings.scaling(760))
        x: _page.width - width - DpiSettings.scaling(8)
        anchors.verticalCenter: parent.verticalCenter

        Item {
            width: _panel.width
            height: _panel.height - DpiSettings.scaling(104)

            SwipeView {
                id: _swipe
                objectName: "authSwipe"
                anchors.fill: parent
                clip: true
                interactive: false
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: _swipe.width
                        height: _swipe.height
                        radius: DpiSettings.scaling(8)
                    }
                }

                LoginDomainWidget {
                    id: _domainWidget
                    objectName: "domainWidget"
                    domain: AppCore.qmlEnv.domain
                    language: AppCore.settingspage.currentLang.name ?? ""
                    onSelectLanguageClicked: _swipe.currentIndex = 1
                    onSignInClicked: _page.signIn()
                    hotKeys: _page.hotKeys
                }

                // The languages of the settings page; each opening starts
                // with the saved one marked.
                LanguageSelectWidget {
                    objectName: "languageWidget"
                    model: AppCore.settingspage.langModel
                    shown: _swipe.currentIndex === 1 && _page.StackView.status === StackView.Active
                    onAboutToShow: action = AppCore.settingspage.currentLang.action ?? ""
                    onBackClicked: _swipe.currentIndex = 0
                    onLanguageSelected: (language) => {
                        AppCore.settingspage.setLang(language)
                        _swipe.currentIndex = 0
                    }
                }
            }
        }

        SupportPhoneView {
            objectName: "authPhone"
            width: _panel.width
            phone: AppCore.authPage.makerSupportPhone
            isLogoutVisible: true
            onExitClicked: Qt.quit()
        }
    }
}
