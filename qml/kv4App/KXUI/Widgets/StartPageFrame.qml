import QtQuick
import QtQuick.Controls.Basic
import kv4App

// What the authorisation and lock pages share around their side panel: the
// darkened background picture, the customer's logo, the hot-key help button
// with its hint, and the product logo over the version of the application.
Item {
    id: _frame

    // The product logo counts quick taps and reports five as `logoTriggered`.
    property bool countLogoClicks: false
    readonly property alias helpPopup: _helpPopup

    signal logoTriggered()

    anchors.fill: parent

    Image {
        anchors.fill: parent
        source: "qrc:/icons/background.png"
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        anchors.fill: parent
        color: "#AA000000"
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.isDark ? "transparent" : "#19FFFFFF"
    }

    Image {
        objectName: "customerLogo"
        x: DpiSettings.scaling(40)
        y: DpiSettings.scaling(40)
        height: DpiSettings.scaling(88)
        fillMode: Image.PreserveAspectFit
        source: AppCore.authPage.logo
    }

    ImageButton {
        objectName: "helpButton"
        x: DpiSettings.scaling(40)
        y: _bottomColumn.y - DpiSettings.scaling(24) - height
        size: "xs"
        type: "clear"
        source: "qrc:/icons/question_white.svg"
        onClicked: _helpPopup.open()
    }

    HelpPopup {
        id: _helpPopup
        objectName: "helpPopup"
        x: DpiSettings.scaling(40)
        y: _bottomColumn.y - DpiSettings.scaling(58) - height
    }

    Column {
        id: _bottomColumn
        objectName: "productColumn"
        x: DpiSettings.scaling(40)
        y: _frame.height - height - DpiSettings.scaling(40)
        spacing: DpiSettings.scaling(20)

        Image {
            objectName: "productLogo"
            width: DpiSettings.scaling(220)
            height: DpiSettings.scaling(28)
            source: "qrc:/icons/logo/kv-logo-package.svg"

            KVClickCounter {
                objectName: "productLogoTaps"
                enabled: _frame.countLogoClicks
                onTriggered: _frame.logoTriggered()
            }
        }

        Label {
            objectName: "versionLabel"
            text: qsTr("Версия приложения %1").arg(AppCore.authPage.shortVersionString)
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.isDark ? Theme.colorTextCaption : Theme.colorTextButton
        }
    }
}
