import QtQuick
import QtQuick.Controls.Basic
import kv4App

// A segmented switch: equal items (a name and a counter) on a rounded track,
// with a highlight sliding to the current one.
ToolBar {
    id: _toolbar

    property var model: [{ name: qsTr("left"), number: "1" }, { name: qsTr("right"), number: "2" }]
    property alias currentIndex: _listView.currentIndex
    property int fontPixelSize: DpiSettings.scaling(16)
    property int fontWeight: Font.DemiBold
    property bool isModelChanged: false
    property int lastSavedIndex: 0

    signal clicked(int index)

    // The items' widths: equal while every name fits with its counter and
    // margins; in a narrower bar each item gets a share in proportion to what
    // its name needs, so that short names give room to long ones.
    readonly property var itemWidths: {
        const count = _toolbar.model ? _toolbar.model.length : 0
        const needs = []
        let total = 0
        for (let i = 0; i < count; ++i) {
            const entry = _toolbar.model[i]
            const need = _nameMetrics.advanceWidth(entry && entry.name !== undefined ? String(entry.name) : "")
                         + DpiSettings.scaling(8 + 20 + 2 * 26)
            needs.push(need)
            total += need
        }
        if (total <= _toolbar.width)
            return needs.map(function () { return _toolbar.width / count })
        return needs.map(function (need) { return _toolbar.width * need / total })
    }

    // A new array starts again at the first item (none when it is empty). The
    // list below is given only the number of items: an array of the same
    // length, such as the same tabs with new counters, updates the items'
    // texts in place rather than building every item anew.
    onModelChanged: _listView.currentIndex = model && model.length > 0 ? 0 : -1

    // One item to the right; from the last item back to the first, announced
    // as -1 and then 0.
    function moveCurrentIndex() {
        if (_toolbar.currentIndex === _listView.count - 1) {
            _toolbar.currentIndex = -1
            _toolbar.clicked(-1)
        }
        _toolbar.currentIndex = _toolbar.currentIndex + 1
        _toolbar.clicked(_toolbar.currentIndex)
    }

    FontMetrics {
        id: _nameMetrics
        font.pixelSize: _toolbar.fontPixelSize
        font.weight: _toolbar.fontWeight
    }

    height: DpiSettings.scaling(40)
    leftPadding: 0
    rightPadding: 0
    topPadding: 0
    bottomPadding: 0

    background: Rectangle {
        color: Theme.colorBackgroundMain
        radius: DpiSettings.scaling(12)

        Rectangle {
            objectName: "toolBarHighlight"
            height: parent.height
            radius: DpiSettings.scaling(12)
            color: Theme.colorBrand
            x: _listView.currentItem ? _listView.currentItem.x : 0
            width: _listView.currentItem ? _listView.currentItem.implicitWidth : 0

            Behavior on x {
                NumberAnimation { duration: 150; easing.type: Easing.Linear }
            }
            Behavior on width {
                NumberAnimation { duration: 150; easing.type: Easing.Linear }
            }
        }
    }

    contentItem: ListView {
        id: _listView
        objectName: "toolBarList"
        width: _toolbar.width
        height: _toolbar.height
        orientation: ListView.Horizontal
        clip: true
        interactive: false
        highlightFollowsCurrentItem: false
        model: _toolbar.model ? _toolbar.model.length : 0

        delegate: ToolButton {
            id: _item

            required property int index
            // The item's record in the bar's array: a name and a counter.
            readonly property var entry: _toolbar.model ? _toolbar.model[index] : undefined

            objectName: "toolBarItem" + index
            implicitHeight: DpiSettings.scaling(40)
            implicitWidth: _toolbar.itemWidths[index] !== undefined ? _toolbar.itemWidths[index] : 0
            padding: 0
            background: Item {}

            contentItem: Item {
                // 26 before the name while there is room; in a narrow bar the
                // name and counter are centred and the name elides last.
                Row {
                    id: _entry
                    readonly property real counterWidth: DpiSettings.scaling(20) + spacing
                    readonly property real edge: DpiSettings.scaling(8)

                    x: Math.max(edge, Math.min(DpiSettings.scaling(26), (_item.width - width) / 2))
                    y: DpiSettings.scaling(10)
                    spacing: DpiSettings.scaling(8)

                    Label {
                        objectName: "toolBarName"
                        width: Math.max(0, Math.min(implicitWidth, _item.width - 2 * _entry.edge - _entry.counterWidth))
                        elide: Text.ElideRight
                        height: DpiSettings.scaling(20)
                        text: _item.entry ? _item.entry.name : ""
                        color: Theme.colorTextPrimary
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: _toolbar.fontPixelSize
                        font.weight: _toolbar.fontWeight
                    }

                    Rectangle {
                        width: DpiSettings.scaling(20)
                        height: width
                        radius: width / 2
                        color: "#9DA4AE"

                        Label {
                            objectName: "toolBarNumber"
                            anchors.centerIn: parent
                            text: _item.entry ? _item.entry.number : ""
                            color: Theme.colorTextPrimary
                            font.pixelSize: DpiSettings.scaling(12)
                        }
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    _listView.currentIndex = _item.index
                    _toolbar.clicked(_toolbar.currentIndex)
                }
            }
        }
    }
}
