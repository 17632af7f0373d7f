import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The page of the first synchronisation: names the kind of data being brought
// in, and reports `dbSynced` when a synchronisation finishes while it shows,
// or at once when the terminal is offline as it comes on top.
IPage {
    id: _page

    signal dbSynced()
    signal supportClicked()

    isScrollPageVisible: false
    visibleRemoveButton: false

    StackView.onActivated: {
        _helpPopup.open()
        if (!AppCore.qmlEnv.isOnline)
            dbSynced()
    }
    StackView.onDeactivating: _helpPopup.close()

    Connections {
        target: AppCore.syncDBService
        function onSyncFinished() {
            if (_page.visible)
                _page.dbSynced()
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
