import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The domain panel of the authorisation page: the tenant's domain, the
// sign-in button, the busy indicator, the status of the last sign-in and the
// row that opens the language panel. It reports clicks; the page signs in.
Rectangle {
    id: _widget

    property alias domain: _domainInput.text
    property alias statusText: _status.text
    property alias advAuthStatusText: _advStatus.text
    property alias domainInput: _domainInput
    property bool isLoading: false
    // The status is a notice (the registration request went), not a failure:
    // it is not drawn in the error colour.
    property bool statusIsNotice: false
    property string language: ""

    // The window's hot keys. Every Backspace stroke goes through their hold:
    // one that starts on an empty field has nothing to delete and is the hint
    // hold of every other page; one that starts on text edits the field,
    // however long it is held.
    property HotKeys hotKeys: null

    signal signInClicked()
    signal selectLanguageClicked()

    // Clears the domain field's error mark.
    function reset() {
        _domainInput.isError = false
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Column {
        id: _column
        anchors.horizontalCenter: parent.horizontalCenter
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(20)

        Label {
            objectName: "domainTitle"
            width: _column.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Введите данные для входа")
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
        }

        Item {
            width: _column.width
            height: 1
        }

        KVTextInput {
            id: _domainInput
            objectName: "domainInput"
            width: _column.width
            enabled: !_widget.isLoading
            beforeIcon: "qrc:/icons/home-gray.svg"
            afterIcon: _domainInput.isEmpty ? "" : "qrc:/icons/exit-white.svg"
            placeholderText: qsTr("Домен")
            backgroundColor: Theme.colorBackgroundSecondary
            footerText: qsTr("Обязательное поле")
            onAfterIconClicked: _domainInput.reset()
            Keys.onReturnPressed: _widget.signInClicked()
            Keys.onEnterPressed: _widget.signInClicked()
            onKeyPressed: (event) => {
                if (event.key === Qt.Key_Backspace && _widget.hotKeys)
                    event.accepted = _widget.hotKeys.backSpaceDown(event.isAutoRepeat, _domainInput.text !== "")
            }
            onKeyReleased: (event) => {
                if (event.key === Qt.Key_Backspace && _widget.hotKeys)
                    _widget.hotKeys.backSpaceUp(event.isAutoRepeat)
            }
        }

        Item {
            width: _column.width
            height: DpiSettings.scaling(1)
        }

        TextButton {
            objectName: "signInButton"
            width: _column.width
            size: "l"
            type: "primary"
            enabled: !_widget.isLoading
            text: qsTr("Войти")
            onClicked: _widget.signInClicked()
        }

        Item {
            width: _column.width
            height: 1
        }

        KVWaiter {
            objectName: "domainWaiter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: DpiSettings.scaling(60)
            height: DpiSettings.scaling(60)
            visible: _widget.isLoading
        }

        Column {
            objectName: "domainStatus"
            width: _column.width
            spacing: DpiSettings.scaling(12)
            visible: _widget.statusText !== ""

            Label {
                id: _status
                objectName: "domainStatusText"
                width: _column.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: _widget.statusIsNotice ? Theme.colorTextPrimary : Theme.colorRed
            }

            Label {
                id: _advStatus
                objectName: "domainAdvStatusText"
                width: _column.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextSecondary
            }
        }
    }

    Rectangle {
        id: _languageRow
        objectName: "languageRow"
        x: DpiSettings.scaling(24)
        y: _widget.height - height - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(48)
        radius: DpiSettings.scaling(8)
        color: Theme.colorBackgroundSecondary

        Row {
            x: DpiSettings.scaling(12)
            width: _languageRow.width - DpiSettings.scaling(24)
            height: _languageRow.height
            spacing: DpiSettings.scaling(8)

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                source: "qrc:/icons/globe-gray.svg"
            }

            Label {
                objectName: "languageText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - DpiSettings.scaling(54)
                text: _widget.language
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextPrimary
            }

            KVIcon {
                objectName: "languageArrow"
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(20)
                height: DpiSettings.scaling(20)
                source: "qrc:/icons/arrow-forward-white.svg"
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _widget.selectLanguageClicked()
        }
    }
}
