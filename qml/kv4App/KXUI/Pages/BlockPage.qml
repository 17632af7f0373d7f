import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The PIN lock page: four digits typed with the number keys, checked by
// "auth_pin_code". The code is cleared whenever the page comes on top.
IPage {
    id: _page

    readonly property int codeLength: 4
    property string code: ""
    property bool isChecking: false
    property string errorText: ""

    signal userSigned()
    signal supportClicked()

    isScrollPageVisible: false
    visibleRemoveButton: false

    function addDigit(digit: int) {
        if (isChecking || code.length >= codeLength)
            return
        errorText = ""
        code += String(digit)
        if (code.length === codeLength)
            check()
    }

    function check() {
        isChecking = true
        AppCore.dispatch("auth_pin_code", { "code": code }, function (message) {
            isChecking = false
            code = ""
            if (!message) {
                userSigned()
                return
            }
            errorText = message === true ? qsTr("Неверный код") : String(message)
        })
    }

    function numpadKeyPressed(number: int) {
        addDigit(number)
    }

    function keyZeroPressed() {
        addDigit(0)
    }

    function backSpaceToClosePressed() {
        errorText = ""
        code = code.slice(0, -1)
    }

    StackView.onActivating: {
        code = ""
        errorText = ""
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: DpiSettings.scaling(16)

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Введите код авторизации")
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(24)
            font.bold: true
        }

        Label {
            objectName: "block.code"
            Layout.alignment: Qt.AlignHCenter
            text: "•".repeat(_page.code.length) + "○".repeat(_page.codeLength - _page.code.length)
            color: _page.errorText === "" ? Theme.colorBrand : Theme.colorRed
            font.pixelSize: DpiSettings.scaling(32)
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: _page.errorText !== ""
            text: _page.errorText
            color: Theme.colorRed
            font.pixelSize: DpiSettings.scaling(14)
        }

        TextButton {
            Layout.alignment: Qt.AlignHCenter
            size: "s"
            type: "stroke"
            text: qsTr("Техническая поддержка")
            onClicked: _page.supportClicked()
        }
    }

    PageHelpButton {
        x: DpiSettings.scaling(40)
        y: _page.height - DpiSettings.scaling(58) - height
    }
}

