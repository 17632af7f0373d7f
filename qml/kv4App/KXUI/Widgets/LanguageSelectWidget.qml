import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The language panel: a list of languages as radio buttons. A tap only marks
// a row; "Сохранить" reports the marked code, and the host applies it.
// While the host shows it (`shown`), it is a surface of the key owner: up
// and down (keypad 8 and 2) move the mark, Enter saves, Escape or a short
// Backspace goes back.
Rectangle {
    id: _widget

    // The code of the marked language; the row with this `action` is checked.
    property string action: ""
    // The languages offered: records with `name` and `action`.
    property var model

    // Set by the host while the panel is the one on show.
    property bool shown: false

    signal backClicked()
    signal languageSelected(string language)
    // A surface of the key owner opens and closes by these.
    signal aboutToShow()
    signal aboutToHide()

    onShownChanged: shown ? aboutToShow() : aboutToHide()

    // Closing the surface from outside (a lock) is going back.
    function close() {
        backClicked()
    }

    // Reports the marked language; with none marked there is nothing to save.
    function save() {
        if (_widget.action !== "")
            _widget.languageSelected(_widget.action)
    }

    function rowAt(row: int): var {
        return typeof _widget.model.get === "function" ? _widget.model.get(row) : _widget.model[row]
    }

    // Marks the row `step` rows below the marked one (above for a negative
    // step), the first or last row when none is marked.
    function moveMark(step: int) {
        const count = _list.count
        if (count === 0)
            return
        let row = -1
        for (let i = 0; i < count && row === -1; ++i) {
            if (rowAt(i).action === _widget.action)
                row = i
        }
        row = row === -1 ? (step > 0 ? 0 : count - 1) : Math.max(0, Math.min(count - 1, row + step))
        _widget.action = rowAt(row).action
        _list.positionViewAtIndex(row, ListView.Contain)
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Row {
        objectName: "languageHeader"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        height: DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(12)

        ImageButton {
            objectName: "languageBack"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            type: "clear"
            source: "qrc:/icons/arrow-back-white.svg"
            onClicked: _widget.backClicked()
        }

        Label {
            objectName: "languageTitle"
            anchors.verticalCenter: parent.verticalCenter
            height: DpiSettings.scaling(32)
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Выбор языка")
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
        }
    }

    ListView {
        id: _list
        objectName: "languageList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(92)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(460)
        clip: true
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        model: _widget.model

        delegate: Item {
            id: _row
            required property var modelData
            objectName: "languageRow_" + modelData.action
            width: _list.width
            height: DpiSettings.scaling(40)

            KVRadioButton {
                objectName: "languageRadio"
                x: DpiSettings.scaling(12)
                width: _row.width - DpiSettings.scaling(24)
                height: DpiSettings.scaling(40)
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                text: _row.modelData.name
                checked: _row.modelData.action === _widget.action
                onClicked: _widget.action = _row.modelData.action
            }

            KVDivider {
                width: _row.width
                y: _row.height - 1
            }
        }
    }

    TextButton {
        objectName: "languageSave"
        x: DpiSettings.scaling(24)
        y: _widget.height - DpiSettings.scaling(52) - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        size: "l"
        type: "secondary"
        text: qsTr("Сохранить")
        onClicked: _widget.save()
        // Lower than the size's own height; set once the size has been applied.
        Component.onCompleted: height = DpiSettings.scaling(52)
    }

    SurfaceKeys {
        objectName: "languageKeys"
        surface: _widget
        // No one is signed in here: 0 locks nothing.
        zeroLocks: false
        onArrowPressed: (key) => {
            if (key === Qt.Key_Up || key === Qt.Key_Down)
                _widget.moveMark(key === Qt.Key_Down ? 1 : -1)
        }
        onNumpadNumberKeyPressed: (number) => {
            if (number === 2 || number === 8)
                _widget.moveMark(number === 2 ? 1 : -1)
        }
        onKeyEnterPressed: _widget.save()
        onKeyEscapePressed: _widget.backClicked()
        onBackSpaceToClosePressed: _widget.backClicked()
    }
}
