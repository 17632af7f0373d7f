import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The authorisation page: the tenant's domain and the sign-in. A stored
// domain signs in by itself when the page is built.
IPage {
    id: _page

    property bool isLoading: false
    property string errorText: ""

    signal signed()
    signal secretMenuCalled()

    isScrollPageVisible: false
    visibleRemoveButton: false

    function validate(): bool {
        const empty = _domainField.text.trim() === ""
        errorText = empty ? qsTr("Обязательное поле") : ""
        return !empty
    }

    function signIn() {
        if (!validate())
            return
        isLoading = true
        AppCore.dispatch("auth_domain", { "domain": _domainField.text.trim() }, function (message, description) {
            isLoading = false
            if (!message) {
                signed()
                return
            }
            Utils.showErrorDialog(_page, String(message), description === undefined ? "" : String(description))
        })
    }

    function keyEnterPressed() {
        signIn()
    }

    Component.onCompleted: {
        _domainField.text = AppCore.qmlEnv.domain
        if (AppCore.qmlEnv.domain !== "")
            signIn()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: DpiSettings.scaling(384)
        spacing: DpiSettings.scaling(16)

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Введите данные для входа")
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(24)
            font.bold: true

            KVClickCounter {
                objectName: "auth.logo_taps"
                onTriggered: _page.secretMenuCalled()
            }
        }

        TextField {
            id: _domainField
            objectName: "auth.domain"
            Layout.fillWidth: true
            enabled: !_page.isLoading
            placeholderText: qsTr("Домен")
            font.pixelSize: DpiSettings.scaling(16)
            color: Theme.colorTextPrimary
            placeholderTextColor: Theme.colorTextSecondary
            background: Rectangle {
                color: Theme.colorBackgroundSecondary
                radius: DpiSettings.scaling(12)
                border.width: _page.errorText !== "" || _domainField.activeFocus ? 1 : 0
                border.color: _page.errorText !== "" ? Theme.colorRed : Theme.colorBrand
            }
            onTextChanged: _page.errorText = ""
            Keys.onReturnPressed: _page.signIn()
            Keys.onEnterPressed: _page.signIn()
        }

        Label {
            Layout.fillWidth: true
            visible: _page.errorText !== ""
            text: _page.errorText
            color: Theme.colorRed
            font.pixelSize: DpiSettings.scaling(12)
        }

        TextButton {
            objectName: "auth.sign_in"
            Layout.fillWidth: true
            size: "l"
            type: "primary"
            enabled: !_page.isLoading
            text: qsTr("Войти")
            onClicked: _page.signIn()
        }
    }

    PageHelpButton {
        x: DpiSettings.scaling(40)
        y: _page.height - DpiSettings.scaling(58) - height
    }
}

