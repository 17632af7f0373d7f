import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// The kit's drop-down selector: a rounded field whose arrow turns while the
// list is open, and a shadowed list with rounded corners below it. The choice
// is reported by the base control's `activated` and `currentIndex`.
ComboBox {
    id: _combo

    property color backgroundColor: Theme.colorBackgroundSecondary
    property bool isError: false
    property double popupHeight: DpiSettings.scaling(260)
    property string source: "qrc:/icons/arrow-down-gray.svg"

    currentIndex: 0
    height: DpiSettings.scaling(48)
    width: DpiSettings.scaling(289)
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        objectName: "comboBackground"
        color: _combo.backgroundColor
        radius: DpiSettings.scaling(8)
        border.color: Theme.colorRed
        border.width: _combo.isError ? 1 : 0
    }

    contentItem: Label {
        objectName: "comboText"
        text: _combo.displayText
        color: Theme.colorTextPrimary
        elide: Text.ElideRight
        font.pixelSize: DpiSettings.scaling(16)
        padding: DpiSettings.scaling(12)
        height: _combo.height
        width: DpiSettings.scaling(233)
        verticalAlignment: Text.AlignVCenter
    }

    indicator: Image {
        objectName: "comboIndicator"
        source: _combo.source
        width: DpiSettings.scaling(20)
        height: DpiSettings.scaling(20)
        x: _combo.width - DpiSettings.scaling(27)
        y: (_combo.height - height) / 2
        antialiasing: true
        autoTransform: true
        mipmap: true
        rotation: _combo.down ? 180 : 0

        Behavior on rotation {
            NumberAnimation { duration: 150 }
        }
    }

    delegate: KVComboBoxDelegate {
        objectName: "comboRow" + index
        isCurrentIndex: _combo.currentIndex === index
        // A model names its roles; a plain array holds its entries as they
        // are, or objects whose role `textRole` names.
        text: (Array.isArray(_combo.model) ? (_combo.textRole ? modelData[_combo.textRole] : modelData)
                                           : model[_combo.textRole]) ?? ""
        width: _combo.width
    }

    popup: Popup {
        objectName: "comboPopup"
        closePolicy: Popup.CloseOnPressOutsideParent
        padding: 0
        width: _combo.width
        y: _combo.height + DpiSettings.scaling(4)
        implicitHeight: contentItem.implicitHeight

        background: Rectangle {
            color: Theme.colorBackgroundSecondary
            radius: DpiSettings.scaling(8)
            layer.enabled: true
            layer.effect: DropShadow {
                color: Qt.rgba(0, 0, 0, 128 / 255)
                radius: 8
                samples: 17
            }
        }

        contentItem: ListView {
            id: _list
            objectName: "comboList"
            clip: true
            model: _combo.delegateModel
            currentIndex: _combo.highlightedIndex
            // Keys step the highlight; the list shows it at once.
            highlightMoveDuration: 0
            width: _combo.popup.width
            readonly property ScrollBar verticalBar: _scrollBar
            implicitHeight: Math.min(contentHeight + spacing, _combo.popupHeight)
            ScrollBar.vertical: ScrollBar {
                id: _scrollBar
                objectName: "comboScrollBar"
                policy: ScrollBar.AsNeeded
            }
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: _combo.popup.width
                    height: _combo.popup.height
                    radius: DpiSettings.scaling(8)
                }
            }
        }
    }
}
