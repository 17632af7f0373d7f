import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The list of keyboard layouts. A tapped row reports its code; the owner
// closes the list and applies the code.
Popup {
    id: _popup

    required property var model

    signal clicked(string code)

    modal: false
    dim: false
    padding: 0
    width: DpiSettings.scaling(150)
    height: Math.min(width, _list.contentHeight)
    closePolicy: Popup.CloseOnPressOutsideParent

    background: Rectangle {
        color: "#353535"
        radius: 8
    }

    contentItem: ListView {
        id: _list
        objectName: "languageList"
        clip: true
        model: _popup.model
        boundsBehavior: Flickable.StopAtBounds
        delegate: Label {
            id: _row
            required property var modelData
            objectName: "languageRow_" + modelData.code
            width: ListView.view.width
            height: DpiSettings.scaling(25)
            leftPadding: DpiSettings.scaling(8)
            verticalAlignment: Text.AlignVCenter
            text: modelData.title
            color: _rowArea.pressed ? "#4389CB" : "#FFFFFF"

            MouseArea {
                id: _rowArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _popup.clicked(_row.modelData.code)
            }
        }
    }
}
