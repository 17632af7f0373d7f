import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import kv4App

// The loading page of the first synchronisation: reports `dbSynced` when the
// terminal turns out offline as the page comes on top, and at each finished
// synchronisation while the page shows.
IPage {
    id: _page

    signal dbSynced()
    signal supportClicked()

    isScrollPageVisible: false
    visibleRemoveButton: false

    StackView.onActivated: {
        if (!AppCore.qmlEnv.isOnline)
            dbSynced()
    }

    Connections {
        target: AppCore.syncDBService
        enabled: _page.visible
        function onSyncFinished() {
            _page.dbSynced()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: DpiSettings.scaling(16)

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: _page.visible
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Пожалуйста ожидайте...%1").arg(AppCore.authPage.loadingStatus)
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(16)
        }

        TextButton {
            Layout.alignment: Qt.AlignHCenter
            size: "s"
            type: "stroke"
            text: qsTr("Техническая поддержка")
            onClicked: _page.supportClicked()
        }
    }

    PageHelpButton {
        x: DpiSettings.scaling(40)
        y: _page.height - DpiSettings.scaling(58) - height
    }
}

