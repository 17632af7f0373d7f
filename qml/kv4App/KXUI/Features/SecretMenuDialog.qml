import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import kv4App

// The service menu. It first asks for the day's four-digit access code
// (checked by the native side, never kept here), then offers the connection
// and log options and, before the first sign-in of the run, the removal of
// the local database, confirmed as in the support panel. It reports what
// the operator touched; the main window applies it.
Dialog {
    id: _dialog

    property Item backgroundItem: null
    // The options touched since the menu opened, under their keys; an option
    // never touched has no key.
    property var changedValue: ({})
    property string errorText: ""
    property bool ignoreSslErros: true
    property int lvlPushLog: 3
    property bool useHttps: true
    property bool visibleRemoveDB: false
    readonly property bool isCodeAccepted: _pages.currentIndex === 1

    signal saveClicked(var values)
    signal removeDbClicked()

    function typeDigit(digit: int) {
        errorText = ""
        _code.addLetter(digit)
    }

    function checkCode() {
        if (AppCore.authPage.isServiceMenuCode(_code.password)) {
            _pages.currentIndex = 1
            return
        }
        errorText = qsTr("Неправильный пароль")
        _code.reset()
    }

    function touch(key: string, value: var) {
        const values = Object.assign({}, changedValue)
        values[key] = value
        changedValue = values
    }

    // Every way of closing leads here: the next opening asks for the code
    // again and starts from the values the window gives, nothing touched.
    function resetMenu() {
        _pages.currentIndex = 0
        _code.reset()
        errorText = ""
        changedValue = {}
        _httpsSwitch.checked = Qt.binding(function () { return _dialog.useHttps })
        _sslSwitch.checked = Qt.binding(function () { return _dialog.ignoreSslErros })
        _logLevel.currentIndex = Qt.binding(function () { return _dialog.lvlPushLog })
    }

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: DpiSettings.scaling(350)
    height: DpiSettings.scaling(600)
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    header: null
    footer: null

    onClosed: resetMenu()

    background: Rectangle {
        color: Theme.colorBackgroundPrimary
        radius: DpiSettings.scaling(12)
    }

    T.Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            anchors.fill: parent
            z: -1
            radius: 48
            source: _dialog.backgroundItem
            visible: _dialog.backgroundItem !== null
        }
    }

    contentItem: Item {
        // The code is typed on the keys as on the numpad (0 is a digit here);
        // Escape and a short Backspace close the menu.
        SurfaceKeys {
            objectName: "secretMenuKeys"
            surface: _dialog
            zeroLocks: false
            onNumpadNumberKeyPressed: (number) => { if (!_dialog.isCodeAccepted) _dialog.typeDigit(number) }
            onKeyZeroPressed: { if (!_dialog.isCodeAccepted) _dialog.typeDigit(0) }
            onBackSpaceToClosePressed: _dialog.close()
            onKeyEscapePressed: _dialog.close()
        }

        StackLayout {
            id: _pages
            objectName: "secretMenu.pages"
            x: DpiSettings.scaling(20)
            y: DpiSettings.scaling(24)
            width: _dialog.width - DpiSettings.scaling(40)
            height: _dialog.height - DpiSettings.scaling(48)
            clip: true
            currentIndex: 0

            Column {
                id: _codePage
                objectName: "secretMenu.codePage"
                spacing: DpiSettings.scaling(20)

                KVOTPInput {
                    id: _code
                    objectName: "secretMenu.code"
                    anchors.horizontalCenter: parent.horizontalCenter
                    onFilled: _dialog.checkCode()
                }

                Item {
                    width: _codePage.width
                    height: DpiSettings.scaling(24)

                    Label {
                        objectName: "secretMenu.error"
                        anchors.fill: parent
                        visible: _dialog.errorText.trim() !== ""
                        text: _dialog.errorText
                        color: Theme.colorRed
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(16)
                        font.bold: true
                    }
                }

                Numpad {
                    objectName: "secretMenu.numpad"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enableComma: false
                    onNumpadClicked: (num) => _dialog.typeDigit(num)
                    onDeleteClicked: _code.popLetter()
                }

                Item {
                    width: 1
                    height: Math.max(0, _codePage.height - y - DpiSettings.scaling(68))
                }

                TextButton {
                    objectName: "secretMenu.codeCancel"
                    width: _codePage.width
                    size: "m"
                    text: qsTr("Отмена")
                    onClicked: _dialog.reject()
                }
            }

            Column {
                id: _optionsPage
                objectName: "secretMenu.optionsPage"
                spacing: DpiSettings.scaling(20)

                component OptionLabel: Label {
                    width: DpiSettings.scaling(150)
                    height: DpiSettings.scaling(40)
                    color: Theme.colorTextPrimary
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(14)
                }

                Row {
                    width: _optionsPage.width
                    spacing: DpiSettings.scaling(12)

                    OptionLabel {
                        id: _httpsLabel
                        text: qsTr("Использовать https")
                    }

                    Item {
                        width: parent.width - _httpsLabel.width - parent.spacing
                        height: _httpsLabel.height

                        KVSwitch {
                            id: _httpsSwitch
                            objectName: "secretMenu.useHttps"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            checked: _dialog.useHttps
                            onClicked: _dialog.touch("useHttps", checked)
                        }
                    }
                }

                Row {
                    width: _optionsPage.width
                    spacing: DpiSettings.scaling(12)

                    OptionLabel {
                        id: _sslLabel
                        text: qsTr("Игнорировать ошибки ssl")
                    }

                    Item {
                        width: parent.width - _sslLabel.width - parent.spacing
                        height: _sslLabel.height

                        KVSwitch {
                            id: _sslSwitch
                            objectName: "secretMenu.ignoreSslError"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            checked: _dialog.ignoreSslErros
                            onClicked: _dialog.touch("ignoreSslError", checked)
                        }
                    }
                }

                Row {
                    width: _optionsPage.width
                    spacing: DpiSettings.scaling(12)

                    OptionLabel {
                        id: _logLabel
                        text: qsTr("Отрпавляемые логи")
                        wrapMode: Text.WordWrap
                    }

                    KVComboBox {
                        id: _logLevel
                        objectName: "secretMenu.logLevel"
                        width: parent.width - _logLabel.width - parent.spacing
                        // The names of the levels are the log's own words, not translated.
                        model: ["Debug", "Info", "Warning", "Critical", "Fatal"]
                        currentIndex: _dialog.lvlPushLog
                        onActivated: (index) => _dialog.touch("lvlPushLog", index)
                        // The kit's row with the level's name; no row is marked as the current one.
                        delegate: KVComboBoxDelegate {
                            objectName: "secretMenu.logLevelRow" + index
                            text: modelData
                            width: _logLevel.width
                        }
                    }
                }

                Item {
                    width: 1
                    height: Math.max(0, _optionsPage.height - y
                                        - DpiSettings.scaling(_dialog.visibleRemoveDB ? 112 : 72))
                }

                TextButton {
                    objectName: "secretMenu.removeDb"
                    width: _optionsPage.width
                    visible: _dialog.visibleRemoveDB
                    size: "xs"
                    type: "attention-stroke"
                    text: qsTr("Удалить БД")
                    onClicked: _removeQuestion.open()
                }

                // The removal asks the question the support panel asks, and
                // one confirmation reports it once.
                RemovalQuestion {
                    id: _removeQuestion
                    objectName: "secretMenu.removeQuestion"
                    onConfirmed: _dialog.removeDbClicked()
                }

                Row {
                    spacing: DpiSettings.scaling(16)

                    TextButton {
                        objectName: "secretMenu.apply"
                        width: _optionsPage.width / 2 - DpiSettings.scaling(8)
                        size: "s"
                        type: "secondary"
                        text: qsTr("Применить")
                        onClicked: _dialog.saveClicked(_dialog.changedValue)
                    }

                    TextButton {
                        objectName: "secretMenu.optionsCancel"
                        width: _optionsPage.width / 2 - DpiSettings.scaling(8)
                        size: "s"
                        type: "attention-stroke"
                        text: qsTr("Отмена")
                        onClicked: _dialog.close()
                    }
                }
            }
        }
    }
}
