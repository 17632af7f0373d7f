import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A single-choice list of radio buttons. A tap only reports the entry's
// action; the check mark follows `currentAction`, so it moves once the owner
// has taken the choice.
Rectangle {
    id: _widget

    required property string currentAction
    // Records with `name` (the row's text) and `action` (what a tap reports).
    required property var model

    signal clicked(string action)

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    ListView {
        id: _list
        objectName: "selectList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: _widget.height - DpiSettings.scaling(24)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        model: _widget.model

        delegate: Item {
            id: _row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: DpiSettings.scaling(40)

            KVRadioButton {
                objectName: "selectRow_" + _row.modelData.action
                x: DpiSettings.scaling(12)
                width: _row.width - DpiSettings.scaling(24)
                height: DpiSettings.scaling(40)
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                text: _row.modelData.name
                checked: _row.modelData.action === _widget.currentAction
                onClicked: {
                    _list.currentIndex = _row.index
                    _widget.clicked(_row.modelData.action)
                }
            }

            KVDivider {
                width: _row.width
                y: _row.height - DpiSettings.scaling(1)
            }
        }
    }
}
