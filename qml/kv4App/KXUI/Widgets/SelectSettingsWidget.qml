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

    // True while the keys move through this list: its current row is marked.
    property bool isKeyActive: false

    signal clicked(string action)

    // Moves the marked row `delta` rows, starting from the checked one.
    function step(delta: int) {
        const count = _list.count
        if (count === 0)
            return
        let at = _list.currentIndex
        if (at === -1) {
            for (let row = 0; row < count; ++row) {
                const item = _list.itemAtIndex(row)
                if (item && item.modelData.action === _widget.currentAction)
                    at = row
            }
            at = at === -1 ? 0 : at
            delta = 0
        }
        _list.currentIndex = Math.min(Math.max(at + delta, 0), count - 1)
        _list.positionViewAtIndex(_list.currentIndex, ListView.Contain)
    }

    // Chooses the marked row, as a touch on it would.
    function choose() {
        const item = _list.itemAtIndex(_list.currentIndex)
        if (item)
            _widget.clicked(item.modelData.action)
    }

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

            Rectangle {
                objectName: "selectMark"
                anchors.fill: parent
                radius: DpiSettings.scaling(8)
                visible: _widget.isKeyActive && _row.index === _list.currentIndex
                color: Theme.colorBackgroundAdditive
            }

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
