import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// Who and where this terminal is, as a scrollable list of captioned values,
// above the two actions its host may offer: removing all local data and
// quitting. It only shows what it is given and reports the two clicks.
Item {
    id: _view

    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false
    property var networkInfo
    // One line per interface address, every line ended by a line break.
    readonly property string networkText: {
        let text = ""
        for (const entry of (_view.networkInfo || []))
            text += entry.name + ": " + entry.ip + ", " + entry.mask + "\n"
        return text
    }

    signal removeAllClicked()
    signal logoutClicked()

    Flickable {
        id: _flickable
        objectName: "supportList"
        width: _view.width
        height: _view.height - _buttons.height - DpiSettings.scaling(12)
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: _list.height

        ColumnLayout {
            id: _list
            width: _view.width
            spacing: DpiSettings.scaling(12)

            KVTitleValueText {
                objectName: "supportDomain"
                title: qsTr("Домен")
                value: _view.domain
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                KVTitleValueText {
                    objectName: "supportPointName"
                    Layout.preferredWidth: _list.width / 2
                    title: qsTr("Имя точки")
                    value: _view.pointName
                }

                KVTitleValueText {
                    objectName: "supportTerminalName"
                    title: qsTr("Название терминала")
                    value: _view.terminalName
                }
            }

            KVTitleValueText {
                objectName: "supportPartner"
                title: qsTr("Партнёр")
                value: _view.partner
            }

            KVTitleValueText {
                objectName: "supportEmail"
                title: qsTr("E-mail")
                value: _view.email
            }

            KVTitleValueText {
                objectName: "supportVersion"
                title: qsTr("Версия приложения")
                value: _view.versioName
            }

            KVTitleValueText {
                objectName: "supportNetworks"
                clip: true
                title: qsTr("Сети")
                value: _view.networkText
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    Column {
        id: _buttons
        objectName: "supportButtons"
        width: _view.width
        anchors.bottom: _view.bottom
        spacing: DpiSettings.scaling(12)

        TextButton {
            objectName: "supportRemoveAll"
            width: _view.width
            size: "s"
            type: "attention"
            beforeIcon: "qrc:/icons/trash-white.svg"
            text: qsTr("Удалить все данные")
            visible: _view.visibleRemoveButton
            onClicked: _view.removeAllClicked()
        }

        TextButton {
            objectName: "supportExit"
            width: _view.width
            size: "s"
            type: "attention-stroke"
            beforeIcon: "qrc:/icons/logout-red.svg"
            text: qsTr("Выйти из приложения")
            visible: _view.visibleExitButton
            onClicked: _view.logoutClicked()
        }
    }
}
