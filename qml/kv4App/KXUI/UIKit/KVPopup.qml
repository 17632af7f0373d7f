import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import kv4App

// The kit's drop-down menu: one row per entry (icon tile and caption), chosen
// by touch or stepped through from the keyboard with next() and confirmed with
// keyEnterPressed(). It only reports the choice.
Popup {
    id: _popup

    property color backgroundColor: Theme.colorBackgroundAdditive
    property color fieldColor: Theme.colorBackgroundPrimary
    property color iconColor: Theme.colorBackgroundBasic
    property var model: []
    property int selected: -1

    signal clicked(string type)

    function next() {
        if (!_popup.opened)
            return
        const count = _popup.model ? _popup.model.length : 0
        _popup.selected = _popup.selected + 1 >= count ? 0 : _popup.selected + 1
    }

    function keyEnterPressed() {
        if (!_popup.opened)
            return
        const entry = _popup.model ? _popup.model[_popup.selected] : undefined
        if (entry !== undefined && entry !== null)
            _popup.clicked(entry.type)
    }

    padding: 0
    topPadding: 0
    bottomPadding: 0
    margins: DpiSettings.scaling(8)
    width: DpiSettings.scaling(336)
    height: _rows.height + DpiSettings.scaling(24)
    x: parent ? parent.width / 2 - width / 2 : 0
    dim: true
    closePolicy: Popup.CloseOnPressOutsideParent

    onClosed: _popup.selected = -1

    T.Overlay.modeless: Rectangle {
        color: "#80000000"
    }

    background: Rectangle {
        color: _popup.backgroundColor
        radius: DpiSettings.scaling(12)
        // The light theme's popup is filled like the page: an edge sets it off.
        border.width: Theme.isDark ? 0 : 1
        border.color: Theme.colorStrokeLight
    }

    contentItem: Item {
        // "/" steps to the next entry and Enter chooses it; "*", a short
        // Backspace and Escape close the menu; 0 locks.
        SurfaceKeys {
            objectName: "popupKeys"
            surface: _popup
            onKeySlashPressed: _popup.next()
            onKeyEnterPressed: _popup.keyEnterPressed()
            onKeyAsteriskPressed: _popup.close()
            onBackSpaceToClosePressed: _popup.close()
            onKeyEscapePressed: _popup.close()
        }

        Column {
            id: _rows
            x: DpiSettings.scaling(16)
            y: DpiSettings.scaling(12)

            Repeater {
                model: _popup.model

                delegate: Rectangle {
                    id: _row

                    required property var modelData
                    required property int index
                    readonly property bool highlighted: index === _popup.selected || _rowArea.containsPress

                    objectName: "popupRow" + index
                    width: DpiSettings.scaling(312)
                    height: DpiSettings.scaling(56)
                    radius: DpiSettings.scaling(8)
                    color: highlighted ? _popup.fieldColor : "transparent"

                    Row {
                        x: DpiSettings.scaling(12)
                        y: DpiSettings.scaling(12)
                        height: DpiSettings.scaling(32)
                        spacing: DpiSettings.scaling(16)

                        Rectangle {
                            objectName: "iconTile"
                            width: parent.height
                            height: parent.height
                            radius: DpiSettings.scaling(6)
                            color: _row.highlighted ? Theme.colorBrand : _popup.iconColor

                            Image {
                                id: _rowIcon
                                x: DpiSettings.scaling(4)
                                y: DpiSettings.scaling(4)
                                width: DpiSettings.scaling(24)
                                height: DpiSettings.scaling(24)
                                source: _row.modelData.icon || ""

                                KVNotifyDot {
                                    x: _rowIcon.width - width / 2
                                    y: DpiSettings.scaling(2)
                                    type: "dot"
                                    points: _row.modelData.points || 0
                                }
                            }
                        }

                        Label {
                            objectName: "rowText"
                            height: DpiSettings.scaling(32)
                            text: _row.modelData.text || ""
                            color: Theme.colorTextPrimary
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(16)
                            font.bold: true
                        }
                    }

                    MouseArea {
                        id: _rowArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _popup.clicked(_row.modelData.type)
                    }
                }
            }
        }
    }
}
