import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import kv4App

// The message box of the interface: an attention icon (red for an error), a
// title, a body and a footer. It never closes by itself: its owner decides
// what the buttons do.
Dialog {
    id: _dialog

    property string text: ""
    property string body: ""
    property bool isError: false
    property string acceptText: qsTr("Продолжить")
    property bool enableAccept: true
    property bool visibleCancel: true
    property bool visibleFooter: true
    property Item backgroundItem: null
    property var callback
    property string receiptUuid: ""

    // Shows the dialog with a title and a body; without a third value it is an
    // error. The native side calls it with three variants.
    function show(title, body, isError) {
        _dialog.text = title === undefined || title === null ? "" : String(title)
        _dialog.body = body === undefined || body === null ? "" : String(body)
        _dialog.isError = isError === undefined ? true : !!isError
        _dialog.open()
    }

    // Enter is a touch on the accept button; Escape on the cancel button, or
    // on the accept button where there is none: the keypad alone closes it.
    function keyPressed(key: int): bool {
        if (key === Qt.Key_Enter || key === Qt.Key_Return) {
            if (_dialog.visibleFooter && _dialog.enableAccept)
                _dialog.accepted()
            return true
        }
        if (key === Qt.Key_Escape) {
            if (_dialog.visibleFooter && _dialog.visibleCancel)
                _dialog.rejected()
            else if (_dialog.visibleFooter && _dialog.enableAccept)
                _dialog.accepted()
            return true
        }
        return false
    }

    parent: T.Overlay.overlay
    closePolicy: Popup.NoAutoClose
    focus: true
    modal: true
    dim: true
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    header: null
    footer: null
    width: parent ? Math.min(DpiSettings.scaling(384), parent.width - DpiSettings.scaling(16))
                  : DpiSettings.scaling(384)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    height: _content.height

    background: Item {}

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
        // The dialog holds the keys while it is on top: Enter and Escape close
        // it, 0 locks, every other key does nothing. A held Enter does not
        // close it: the press that opened it may still be down.
        SurfaceKeys {
            objectName: "statusKeys"
            surface: _dialog
            onKeyEnterPressed: _dialog.keyPressed(Qt.Key_Enter)
            onKeyEscapePressed: _dialog.keyPressed(Qt.Key_Escape)
        }

        Column {
            id: _content
            width: _dialog.width

            Rectangle {
                id: _card
                width: _dialog.width
                height: _texts.height + DpiSettings.scaling(48)
                radius: DpiSettings.scaling(12)
                color: Theme.colorBackgroundPrimary

                Column {
                    id: _texts
                    x: DpiSettings.scaling(24)
                    y: DpiSettings.scaling(24)
                    width: _card.width - DpiSettings.scaling(48)
                    spacing: DpiSettings.scaling(10)

                    Image {
                        objectName: "statusIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: DpiSettings.scaling(32)
                        height: DpiSettings.scaling(32)
                        source: _dialog.isError ? "qrc:/icons/attention-red.svg" : "qrc:/icons/attention-green.svg"
                    }

                    Item {
                        width: 1
                        height: 1
                    }

                    Label {
                        objectName: "statusTitle"
                        width: _texts.width
                        text: _dialog.text
                        color: Theme.colorTextPrimary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(18)
                        font.bold: true
                    }

                    Label {
                        objectName: "statusBody"
                        width: _texts.width
                        text: _dialog.body
                        color: Theme.colorTextPrimary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(14)
                    }
                }
            }

            DialogFooter {
                id: _footer
                objectName: "statusFooter"
                width: _dialog.width
                visible: _dialog.visibleFooter
                acceptText: _dialog.acceptText
                enableAccept: _dialog.enableAccept
                visibleReject: _dialog.visibleCancel
                fullWidthAccept: !_dialog.visibleCancel
                onAccepted: _dialog.accepted()
                onRejected: _dialog.rejected()
            }
        }
    }
}
