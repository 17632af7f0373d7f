import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The list of setting groups at the left of the settings page: a title per
// group and a row per entry. The entry chosen last stays highlighted, and
// its action is reported to the page.
Rectangle {
    id: _widget

    property var model: [
        {
            "title": qsTr("Дополнительно"),
            "model": [
                {
                    "image": "qrc:/icons/theme-icon-white.svg",
                    "action": "open_theme",
                    "backgroundImageColor": Theme.colorOrange,
                    "text": qsTr("Тема")
                },
                {
                    "image": "qrc:/icons/world-white.svg",
                    "action": "open_language",
                    "backgroundImageColor": Theme.colorOrange,
                    "text": qsTr("Язык")
                }
            ]
        },
        {
            "title": qsTr("Интеграции"),
            "model": [
                {
                    "image": "qrc:/icons/MQTT.png",
                    "action": "open_mqtt",
                    "backgroundImageColor": "#EAEAEA",
                    "text": qsTr("Mqtt")
                }
            ]
        }
    ]

    readonly property string selectedAction: _groups.selectedAction

    signal clicked(string action)

    // The entries of every group, in the order they are shown.
    function actions(): var {
        let all = []
        for (const group of _widget.model)
            all = all.concat(group.model.map(function (entry) { return entry.action }))
        return all
    }

    // Chooses the entry `delta` rows from the one chosen last (the first
    // entry when none is), as a touch on it would.
    function step(delta: int) {
        const all = actions()
        if (all.length === 0)
            return
        const at = all.indexOf(_groups.selectedAction)
        const next = at === -1 ? 0 : Math.min(Math.max(at + delta, 0), all.length - 1)
        _groups.selectedAction = all[next]
        _widget.clicked(all[next])
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Flickable {
        id: _groups
        objectName: "settingsGroups"

        // The action of the entry chosen last; that entry alone is highlighted.
        property string selectedAction: ""

        x: DpiSettings.scaling(8)
        width: _widget.width - DpiSettings.scaling(16)
        height: _widget.height
        clip: true
        contentWidth: width
        contentHeight: _column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: _column
            width: _groups.width

            Item {
                width: 1
                height: DpiSettings.scaling(12)
            }

            Repeater {
                model: _widget.model

                Column {
                    id: _group
                    required property var modelData
                    width: _column.width

                    Item {
                        width: 1
                        height: DpiSettings.scaling(20)
                    }

                    Label {
                        objectName: "settingsGroupTitle"
                        x: DpiSettings.scaling(12)
                        height: DpiSettings.scaling(32)
                        text: _group.modelData.title
                        color: Theme.colorTextPrimary
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(16)
                        font.weight: Font.DemiBold
                    }

                    Repeater {
                        model: _group.modelData.model

                        SettingDelegate {
                            objectName: "setting_" + modelData.action
                            action: modelData.action
                            image: modelData.image
                            backgroundImageColor: modelData.backgroundImageColor
                            text: modelData.text
                            isSelected: action === _groups.selectedAction
                            onClicked: (action) => {
                                _groups.selectedAction = action
                                _widget.clicked(action)
                            }
                        }
                    }
                }
            }
        }
    }
}
