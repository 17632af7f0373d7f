import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import kv4App

// The support dialog: who and where this terminal is, how to reach support,
// and the removal of all local data behind a confirmation.
Dialog {
    id: _dialog

    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property var networkInfo: []
    property Item backgroundItem: null
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    signal openRemoveDialogClicked()
    signal allStopAndRemove()

    function openAnswerDialog() {
        _answerDialog.open()
    }

    parent: T.Overlay.overlay
    modal: true
    padding: DpiSettings.scaling(24)
    width: DpiSettings.scaling(428)
    height: Math.min(DpiSettings.scaling(760), parent ? parent.height - DpiSettings.scaling(16) : 0)
    x: parent ? parent.width - width - DpiSettings.scaling(8) : 0

    background: Rectangle {
        color: Theme.colorBackgroundPrimary
        radius: DpiSettings.scaling(12)
    }

    contentItem: ColumnLayout {
        spacing: DpiSettings.scaling(12)

        Button {
            text: qsTr("Техническая поддержка")
            onClicked: _dialog.close()
        }

        Repeater {
            model: [
                [qsTr("Имя точки"), _dialog.pointName],
                [qsTr("Название терминала"), _dialog.terminalName],
                [qsTr("Домен"), _dialog.domain],
                [qsTr("Партнёр"), _dialog.partner],
                ["E-mail", _dialog.email],
                [qsTr("Телефон поддержки"), _dialog.supportPhone],
                [qsTr("Версия приложения"), _dialog.versioName]
            ]

            Label {
                required property var modelData
                Layout.fillWidth: true
                text: modelData[0] + ": " + modelData[1]
                color: Theme.colorTextPrimary
                font.pixelSize: DpiSettings.scaling(14)
                wrapMode: Text.Wrap
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Button {
            Layout.fillWidth: true
            visible: _dialog.visibleRemoveButton
            text: qsTr("Удалить все данные")
            onClicked: _dialog.openRemoveDialogClicked()
        }

        Button {
            Layout.fillWidth: true
            visible: _dialog.visibleExitButton
            text: qsTr("Выйти из приложения")
            onClicked: Qt.quit()
        }
    }

    StatusDialog {
        id: _answerDialog
        text: qsTr("Удалять данные можно только по рекомендации технической поддержки")
        body: qsTr("Вы уверены что хотите продолжить?")
        backgroundItem: _dialog.backgroundItem
        onAccepted: {
            close()
            _dialog.allStopAndRemove()
        }
        onRejected: close()
    }
}
