import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The page of the first synchronisation: names the kind of data being brought
// in, and reports `dbSynced` when a synchronisation finishes while it shows,
// or at once when the terminal is offline as it comes on top with the data of
// a whole synchronisation. Without them (none came yet, or the first one broke
// off part-way) it waits, and says why, until a synchronisation ends.
IPage {
    id: _page

    signal dbSynced()
    signal supportClicked()

    // A whole synchronisation stored the back office's time.
    readonly property bool holdsData: AppCore.qmlEnv.lastUpdate > 0
    // Why the data do not come: the last failure of the synchronisation,
    // until rows arrive again.
    property string failure: ""

    isScrollPageVisible: false
    visibleRemoveButton: false

    StackView.onActivated: {
        _helpPopup.open()
        if (!AppCore.qmlEnv.isOnline && holdsData)
            dbSynced()
    }
    StackView.onDeactivating: _helpPopup.close()

    Connections {
        target: AppCore.syncDBService
        function onSyncFinished() {
            _page.failure = ""
            if (_page.visible)
                _page.dbSynced()
        }
        function onSyncError(text: string) {
            _page.failure = text
        }
        function onTableSyncing() {
            _page.failure = ""
        }
    }

    TextButton {
        objectName: "loadingSupport"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        type: "clear"
        size: "m"
        beforeIcon: "qrc:/icons/support-blue.svg"
        text: qsTr("Техническая поддержка")
        onClicked: _page.supportClicked()
    }

    Column {
        id: _column
        anchors.centerIn: parent
        spacing: DpiSettings.scaling(32)

        Image {
            objectName: "loadingLogo"
            width: DpiSettings.scaling(350)
            height: DpiSettings.scaling(70)
            source: Theme.isDark ? "qrc:/icons/logo/kv-logo-text-dark.svg" : "qrc:/icons/logo/kv-logo-text-light.svg"
        }

        Item {
            width: _column.width
            height: DpiSettings.scaling(18)
        }

        KVWaiter {
            objectName: "loadingWaiter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: DpiSettings.scaling(120)
            height: DpiSettings.scaling(120)
        }

        Label {
            objectName: "loadingStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Пожалуйста ожидайте...%1").arg(AppCore.authPage.loadingStatus)
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            // The grey of the dark theme is too faint on the light page (2.3:1).
            color: Theme.isDark ? Theme.colorStrokeLight : Theme.colorTextSecondary
        }

        // What holds the data up, and that the terminal goes on trying.
        Label {
            objectName: "loadingProblem"
            anchors.horizontalCenter: parent.horizontalCenter
            width: DpiSettings.scaling(480)
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: !AppCore.qmlEnv.isOnline && !_page.holdsData
                  ? qsTr("Нет связи с сервером. Данные точки ещё не загружены: загрузка продолжится, когда связь появится.")
                  : _page.failure !== ""
                    ? qsTr("Не удалось загрузить данные: %1. Терминал повторяет попытку.").arg(_page.failure)
                    : ""
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorTextOrange
        }
    }

    ImageButton {
        objectName: "helpButton"
        x: DpiSettings.scaling(24)
        y: _page.height - height - DpiSettings.scaling(24)
        size: "xs"
        type: "clear"
        // The light theme draws it dark: white would vanish on its light page.
        source: Theme.isDark ? "qrc:/icons/question_white.svg" : "qrc:/icons/question_dark.svg"
        onClicked: _helpPopup.open()
    }

    HelpPopup {
        id: _helpPopup
        objectName: "helpPopup"
        x: DpiSettings.scaling(40)
        y: _page.height - height - DpiSettings.scaling(58)
    }
}
