import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import kv4App

// The blocking notice of a closed general shift: its owner destroys it when
// the shift opens. It holds the keys while it stands, so that nothing
// reaches the board beneath it. Its one way on is the lock, by its button,
// Enter, Escape or 0: the terminal waits there for the shift and the next
// user, and the lock page offers support and the exit.
Dialog {
    id: _dialog

    property Item backgroundItem: null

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
    width: DpiSettings.scaling(384)
    height: _content.height
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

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

    KVFonts {
        id: _fonts
    }

    contentItem: Item {
        // The notice holds the keys: 0, Enter and Escape lock, every other
        // key does nothing.
        SurfaceKeys {
            objectName: "shiftKeys"
            surface: _dialog
            onKeyEnterPressed: KeyOwner.lock()
            onKeyEscapePressed: KeyOwner.lock()
        }

        Column {
            id: _content
            width: _dialog.width

            Rectangle {
                id: _card
                objectName: "shiftClosedCard"
                width: _dialog.width
                height: DpiSettings.scaling(172)
                color: Theme.colorBackgroundPrimary
                radius: DpiSettings.scaling(12)

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: DpiSettings.scaling(24)
                    width: DpiSettings.scaling(32)
                    height: DpiSettings.scaling(32)
                    source: "qrc:/icons/attention-red.svg"
                }

                Label {
                    objectName: "shiftClosedTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: DpiSettings.scaling(76)
                    width: DpiSettings.scaling(336)
                    height: DpiSettings.scaling(24)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Theme.colorTextPrimary
                    text: qsTr("Общая смена не открыта")
                    font.family: _fonts.onest
                    font.pixelSize: DpiSettings.scaling(18)
                    font.weight: Font.DemiBold
                }

                Label {
                    objectName: "shiftClosedAdvice"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: DpiSettings.scaling(108)
                    width: DpiSettings.scaling(336)
                    height: DpiSettings.scaling(40)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    color: Theme.colorTextPrimary
                    text: qsTr("Сообщите администратору или откройте общую смену на главном терминале")
                    font.family: _fonts.onest
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.Normal
                }
            }

            DialogFooter {
                objectName: "shiftClosedFooter"
                width: _dialog.width
                visibleReject: false
                acceptText: qsTr("Заблокировать")
                onAccepted: KeyOwner.lock()
            }
        }
    }
}
