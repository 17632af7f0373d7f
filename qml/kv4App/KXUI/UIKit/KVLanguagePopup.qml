import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// The list of keyboard layouts under the globe key. It reports the code of
// the row tapped and leaves closing to its user; a list taller than the
// popup is wide scrolls.
Popup {
    id: _popup

    required property var model

    signal clicked(string code)

    width: DpiSettings.scaling(150)
    height: Math.min(width, _rows.height)
    padding: 0
    dim: false
    modal: false
    closePolicy: Popup.CloseOnPressOutsideParent

    background: Rectangle {
        color: "#353535"
        radius: 8
        layer.enabled: true
        layer.effect: DropShadow {
            color: "#80000000"
            radius: 8
            samples: 4
        }
    }

    contentItem: Flickable {
        objectName: "languageFlickable"
        clip: true
        contentWidth: width
        contentHeight: _rows.height
        interactive: _rows.height > _popup.height

        Column {
            id: _rows
            width: _popup.width

            Repeater {
                model: _popup.model

                delegate: Label {
                    id: _row

                    required property var modelData
                    required property int index

                    objectName: "languageRow" + index
                    width: _popup.width
                    height: DpiSettings.scaling(25)
                    leftInset: DpiSettings.scaling(8)
                    leftPadding: DpiSettings.scaling(8)
                    text: _row.modelData.title
                    color: _rowArea.pressed ? "#4389CB" : "#FFFFFF"
                    verticalAlignment: Text.AlignVCenter

                    MouseArea {
                        id: _rowArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _popup.clicked(_row.modelData.code)
                    }
                }
            }
        }
    }
}
