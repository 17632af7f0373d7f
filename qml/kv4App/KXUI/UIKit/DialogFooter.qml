import QtQuick
import kv4App

// The button bar of a dialog: reject at the left, accept at the right (or
// across the bar when there is no reject button). The buttons only report.
Footer {
    id: _footer

    property string acceptText: qsTr("Продолжить")
    property string rejectText: qsTr("Отмена")
    property string buttonSize: "s"
    property bool enableAccept: true
    property bool visibleAccept: true
    property bool visibleReject: true
    property bool fullWidthAccept: !visibleReject

    signal accepted()
    signal rejected()

    height: DpiSettings.scaling(72)
    // At the bottom of its parent unless a positioner places it.
    y: parent ? parent.height - height : 0
    color: Theme.colorBackgroundSecondary

    TextButton {
        id: _rejectButton
        objectName: "rejectButton"
        x: DpiSettings.scaling(24)
        anchors.verticalCenter: parent.verticalCenter
        visible: _footer.visibleReject
        type: "clear-white"
        size: _footer.buttonSize
        text: _footer.rejectText
        onClicked: _footer.rejected()
    }

    TextButton {
        id: _acceptButton
        objectName: "acceptButton"
        anchors.right: parent.right
        anchors.rightMargin: DpiSettings.scaling(24)
        anchors.verticalCenter: parent.verticalCenter
        width: !_footer.visibleReject && _footer.fullWidthAccept ? _footer.width - DpiSettings.scaling(48)
                                                                   : contentWidth
        visible: _footer.visibleAccept
        enabled: _footer.enableAccept
        type: "secondary"
        size: _footer.buttonSize
        text: _footer.acceptText
        onClicked: _footer.accepted()
    }
}
