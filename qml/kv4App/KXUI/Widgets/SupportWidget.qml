import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The content of the support dialog: the title row with the back button, the
// terminal's details and actions, the support phone, and the question asked
// before all local data are removed.
Column {
    id: _widget

    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property var networkInfo
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false
    // The countdown of the removal's question.
    readonly property alias timerCount: _answerDialog.timerCount
    readonly property alias answerDialog: _answerDialog

    signal openRemoveDialogClicked()
    signal backClicked()
    signal allStopAndRemove()

    function openAnswerDialog() {
        _answerDialog.open()
    }

    spacing: 0

    Rectangle {
        id: _panel
        width: _widget.width
        height: _widget.height - DpiSettings.scaling(104)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary

        Row {
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            height: DpiSettings.scaling(48)
            spacing: DpiSettings.scaling(12)

            ImageButton {
                objectName: "supportBack"
                anchors.verticalCenter: parent.verticalCenter
                size: "xs"
                type: "clear"
                source: "qrc:/icons/arrow-back-white.svg"
                onClicked: _widget.backClicked()
            }

            Label {
                objectName: "supportTitle"
                anchors.verticalCenter: parent.verticalCenter
                height: DpiSettings.scaling(32)
                verticalAlignment: Text.AlignVCenter
                text: qsTr("Техническая поддержка")
                font.pixelSize: DpiSettings.scaling(16)
                font.bold: true
                color: Theme.colorTextPrimary
            }
        }

        SupportView {
            objectName: "supportView"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(92)
            width: _panel.width - DpiSettings.scaling(48)
            height: _panel.height - DpiSettings.scaling(92) - DpiSettings.scaling(24)
            domain: _widget.domain
            pointName: _widget.pointName
            terminalName: _widget.terminalName
            partner: _widget.partner
            email: _widget.email
            versioName: _widget.versioName
            networkInfo: _widget.networkInfo
            visibleRemoveButton: _widget.visibleRemoveButton
            visibleExitButton: _widget.visibleExitButton
            onRemoveAllClicked: _widget.openRemoveDialogClicked()
            onLogoutClicked: Qt.quit()
        }
    }

    SupportPhoneView {
        objectName: "supportPhone"
        width: _widget.width
        phone: _widget.supportPhone
        isLogoutVisible: false
    }

    RemovalQuestion {
        id: _answerDialog
        objectName: "supportAnswerDialog"
        countdownName: "supportCountdown"
        onConfirmed: _widget.allStopAndRemove()
    }
}
