import QtQuick
import QtQuick.Controls
import kv4App

ApplicationWindow {
    id: root
    width: 1280
    height: 800
    visible: true
    title: "KORVANTIS PACKAGE V4"
    color: AppCore.settingspage.currentTheme === "light" ? "#f5f5f5" : "#1e1e1e"

    Component.onCompleted: {
        AppCore.mainCompleted(root)
        if (AppCore.settingspage.uiJson.isFullscreen === true)
            root.visibility = Window.FullScreen
    }

    Text {
        anchors.centerIn: parent
        color: AppCore.settingspage.currentTheme === "light" ? "#1e1e1e" : "#f0f0f0"
        font.pixelSize: 32
        text: "KORVANTIS PACKAGE V4"
    }

    // The window's status dialog: actions show their failures here.
    Dialog {
        id: statusDialog
        objectName: "main.status_dialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        standardButtons: Dialog.Ok
        property bool isError: false
        property alias body: bodyText.text

        function show(title, body, isError) {
            statusDialog.title = title
            statusDialog.body = body
            statusDialog.isError = isError === undefined ? true : isError
            statusDialog.open()
        }

        Text {
            id: bodyText
            color: statusDialog.isError ? "#d32f2f" : "#212121"
        }

        onAccepted: close()
        onRejected: close()
    }
}
