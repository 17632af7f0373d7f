import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The lock page: staff unlock the terminal with a four-digit PIN, typed on
// the keys or on the on-screen numpad. A wrong code is shaken away; the code
// is emptied whenever the page starts to come on top.
IPage {
    id: _page

    signal userSigned()
    signal supportClicked()

    isScrollPageVisible: false
    visibleRemoveButton: false

    function numpadKeyPressed(number: int) {
        _codeWidget.inputKeyboard(number)
    }

    function keyZeroPressed() {
        _codeWidget.inputKeyboard(0)
    }

    function backSpaceToClosePressed() {
        _codeWidget.popKeyBoard()
    }

    function unlock(code: string) {
        _codeWidget.showWaiter()
        _codeWidget.disableNumpad()
        AppCore.dispatch("auth_pin_code", { "code": code }, function (message) {
            _codeWidget.enableNumpad()
            _codeWidget.hideWaiter()
            if (message) {
                _codeWidget.errorText = qsTr("Неверный код")
                _codeWidget.errorCode()
                return
            }
            _codeWidget.clearCode()
            _page.userSigned()
        })
    }

    // The code empties as the page starts to come on top: digits typed while
    // it slides in are the next PIN's.
    StackView.onActivating: _codeWidget.clearCode()
    StackView.onActivated: _frame.helpPopup.open()
    StackView.onDeactivating: _frame.helpPopup.close()

    StartPageFrame {
        id: _frame
    }

    LoginCodeWidget {
        id: _codeWidget
        objectName: "codeWidget"
        width: DpiSettings.scaling(428)
        height: Math.min(_page.height - DpiSettings.scaling(16), DpiSettings.scaling(760))
        x: _page.width - width - DpiSettings.scaling(8)
        anchors.verticalCenter: parent.verticalCenter
        // Too many wrong codes: every code is refused until the wait is over.
        waitText: AppCore.authPage.pinWaitText
        onInput: (code) => _page.unlock(code)
        onSupportClicked: _page.supportClicked()
        onExitClicked: Qt.quit()
    }
}
