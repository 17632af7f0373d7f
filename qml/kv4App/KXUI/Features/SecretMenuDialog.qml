import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import kv4App

// The service menu: asks for the day's access code (checked by the native
// side), then offers the
// connection and log options and, before the first sign-in, the removal of
// the local database.
Dialog {
    id: _dialog

    property bool useHttps: true
    property bool ignoreSslErros: true
    property int lvlPushLog: 3
    property bool visibleRemoveDB: false
    property Item backgroundItem: null
    property string errorText: ""
    property bool isCodeAccepted: false
    // The options the operator touched since the menu opened.
    property var changedValue: ({})

    signal saveClicked(var values)
    signal removeDbClicked()

    function checkCode() {
        if (_code.text.length < 4)
            return
        if (AppCore.authPage.isServiceMenuCode(_code.text)) {
            isCodeAccepted = true
        } else {
            errorText = qsTr("Неправильный пароль")
            _code.text = ""
        }
    }

    function touch(key: string, value: var) {
        let values = changedValue
        values[key] = value
        changedValue = values
    }

    parent: T.Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    width: DpiSettings.scaling(350)
    height: DpiSettings.scaling(600)
    padding: DpiSettings.scaling(20)

    onClosed: {
        isCodeAccepted = false
        _code.text = ""
        errorText = ""
        changedValue = {}
    }

    background: Rectangle {
        color: Theme.colorBackgroundPrimary
        radius: DpiSettings.scaling(12)
    }

    contentItem: StackLayout {
        currentIndex: _dialog.isCodeAccepted ? 1 : 0

        ColumnLayout {
            spacing: DpiSettings.scaling(20)

            TextField {
                id: _code
                Layout.fillWidth: true
                maximumLength: 4
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                onTextEdited: {
                    _dialog.errorText = ""
                    _dialog.checkCode()
                }
            }

            Label {
                text: _dialog.errorText
                color: Theme.colorRed
            }

            Item {
                Layout.fillHeight: true
            }

            Button {
                Layout.fillWidth: true
                text: qsTr("Отмена")
                onClicked: _dialog.reject()
            }
        }

        ColumnLayout {
            spacing: DpiSettings.scaling(20)

            Switch {
                text: qsTr("Использовать https")
                checked: _dialog.useHttps
                onToggled: _dialog.touch("useHttps", checked)
            }

            Switch {
                text: qsTr("Игнорировать ошибки ssl")
                checked: _dialog.ignoreSslErros
                onToggled: _dialog.touch("ignoreSslError", checked)
            }

            ComboBox {
                Layout.fillWidth: true
                model: ["Debug", "Info", "Warning", "Critical", "Fatal"]
                currentIndex: _dialog.lvlPushLog
                onActivated: (index) => _dialog.touch("lvlPushLog", index)
            }

            Button {
                Layout.fillWidth: true
                visible: _dialog.visibleRemoveDB
                text: qsTr("Удалить БД")
                onClicked: _dialog.removeDbClicked()
            }

            Item {
                Layout.fillHeight: true
            }

            Button {
                Layout.fillWidth: true
                text: qsTr("Применить")
                onClicked: _dialog.saveClicked(_dialog.changedValue)
            }

            Button {
                Layout.fillWidth: true
                text: qsTr("Отмена")
                onClicked: _dialog.close()
            }
        }
    }
}
