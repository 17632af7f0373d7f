import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The other terminals of the sales point as the peer synchronisation hears
// them: name, kind, master badge and how long ago each last reported, with a
// pulsing dot that turns from green to orange to red as the report ages.
// Above them, what keeps the peers unheard and what to do, while it lasts.
// Read-only. Ages move on once a second while the panel is visible, and are
// brought up to date the moment it shows.
Rectangle {
    id: _widget

    required property var model
    // The texts of what keeps the peers unheard (PeerSyncHealth.problems).
    property var problems: []

    // The colour of a report `diff` seconds old.
    function ageColor(diff: int): color {
        if (diff < 10)
            return Theme.colorTextGreen
        if (diff < 30)
            return Theme.colorTextOrange
        return Theme.colorTextRed
    }

    // The badge text of a terminal kind; an unknown kind is shown as it is.
    function kindText(type: string): string {
        switch (type) {
        case "terminal": return qsTr("Терминал")
        case "kitchen": return qsTr("Кухня")
        case "package": return qsTr("Сборка")
        case "queue": return qsTr("Очередь")
        }
        return type
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Label {
        objectName: "devices.title"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        font.pixelSize: 16
        color: Theme.colorTextPrimary
        text: qsTr("Устройства в сети")
    }

    // The keys scroll the list a row at a time.
    function step(delta: int) {
        if (_list.count === 0)
            return
        const top = _list.indexAt(0, _list.contentY)
        _list.positionViewAtIndex(Math.min(Math.max((top === -1 ? 0 : top) + delta, 0), _list.count - 1),
                                  ListView.Beginning)
    }

    PeerSyncProblems {
        id: _problems
        objectName: "devices.problems"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(64)
        width: _widget.width - 2 * DpiSettings.scaling(24)
        problems: _widget.problems
    }

    ListView {
        id: _list
        objectName: "devices.list"
        x: DpiSettings.scaling(24)
        y: _problems.visible ? _problems.y + _problems.height + DpiSettings.scaling(16) : DpiSettings.scaling(64)
        width: _widget.width - 2 * DpiSettings.scaling(24)
        height: _widget.height - y
        spacing: DpiSettings.scaling(12)
        bottomMargin: DpiSettings.scaling(8)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: _widget.model

        delegate: Item {
            id: _row

            required property int index
            required property string name
            required property string uuid
            required property string type
            required property bool isMaster
            // When the last report arrived, on this terminal's monotonic clock.
            required property real heardAt
            // Whole seconds since the last report, as of the last tick.
            property int diff: 0
            // A terminal the list knows from the configuration may not have
            // reported yet: it has no age, and shows as out of touch.
            readonly property bool hasReported: _row.heardAt > 0
            readonly property color ageColor: _row.hasReported ? _widget.ageColor(_row.diff) : Theme.colorTextRed

            objectName: "device_" + index
            width: ListView.view.width
            height: DpiSettings.scaling(48)

            Timer {
                objectName: "ageTimer"
                interval: 1000
                repeat: true
                running: _widget.visible
                // Shown again, the panel shows the ages of now at once, not
                // those of its last visit until the first tick.
                triggeredOnStart: true
                // Measured on the monotonic clock the arrival was stamped on, so
                // setting the wall clock neither ages a peer nor makes a silent
                // one look fresh; an age is never below 0.
                onTriggered: _row.diff = _row.hasReported
                             ? Math.max(0, Math.trunc((MonotonicClock.nowMs() - _row.heardAt) / 1000)) : 0
            }

            RowLayout {
                anchors.fill: parent
                spacing: DpiSettings.scaling(8)

                Rectangle {
                    objectName: "heartbeatDot"
                    Layout.preferredWidth: DpiSettings.scaling(8)
                    Layout.preferredHeight: DpiSettings.scaling(8)
                    Layout.alignment: Qt.AlignVCenter
                    radius: DpiSettings.scaling(4)
                    color: _row.ageColor

                    SequentialAnimation on opacity {
                        loops: Animation.Infinite
                        NumberAnimation { from: 0; to: 1; duration: 1000 }
                        NumberAnimation { from: 1; to: 0; duration: 1000 }
                    }
                }

                Label {
                    objectName: "deviceName"
                    Layout.fillHeight: true
                    leftPadding: 20
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: Theme.colorTextPrimary
                    text: _row.name
                }

                Item { Layout.preferredWidth: DpiSettings.scaling(8) }

                KVBadge {
                    id: _kind
                    objectName: "kindBadge"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredWidth: _kind.contentWidth
                    Layout.preferredHeight: DpiSettings.scaling(24)
                    size: "m"
                    type: "system"
                    text: _widget.kindText(_row.type)
                }

                Item { Layout.preferredWidth: DpiSettings.scaling(8) }

                KVBadge {
                    id: _master
                    objectName: "masterBadge"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredWidth: _master.contentWidth
                    Layout.preferredHeight: DpiSettings.scaling(24)
                    visible: _row.isMaster
                    size: "m"
                    type: "secondary"
                    text: qsTr("Главный")
                }

                Label {
                    objectName: "ageLabel"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: _row.ageColor
                    text: _row.hasReported ? qsTr("%1 с").arg(_row.diff) : qsTr("нет связи")
                }
            }

            KVDivider {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
            }
        }
    }
}
