import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import kv4App

// The technical-support panel: slides in at the right edge over a blurred,
// darkened picture of the screen and shows who and where this terminal is.
// The removal of all local data is confirmed here and run by the host.
Dialog {
    id: _dialog

    property Item backgroundItem: null
    property var networkInfo
    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false
    readonly property alias supportWidget: _widget

    signal openRemoveDialogClicked()
    signal allStopAndRemove()

    function openAnswerDialog() {
        _widget.openAnswerDialog()
    }

    parent: T.Overlay.overlay
    modal: true
    width: DpiSettings.scaling(428)
    height: DpiSettings.scaling(760)
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    header: null
    footer: null
    background: Item {}

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: _dialog.parent ? _dialog.parent.width : 0
            to: _dialog.parent ? _dialog.parent.width - _dialog.width - DpiSettings.scaling(8) : 0
            duration: 200
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "x"
            from: _dialog.parent ? _dialog.parent.width - _dialog.width - DpiSettings.scaling(8) : 0
            to: _dialog.parent ? _dialog.parent.width : 0
            duration: 200
        }
    }

    T.Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            anchors.fill: parent
            z: -1
            radius: 48
            source: _dialog.backgroundItem
            visible: _dialog.backgroundItem !== null
        }
    }

    contentItem: SupportWidget {
        id: _widget
        objectName: "supportWidget"
        width: _dialog.width
        height: _dialog.height
        pointName: _dialog.pointName
        terminalName: _dialog.terminalName
        domain: _dialog.domain
        partner: _dialog.partner
        email: _dialog.email
        versioName: _dialog.versioName
        supportPhone: _dialog.supportPhone
        networkInfo: _dialog.networkInfo
        visibleRemoveButton: _dialog.visibleRemoveButton
        visibleExitButton: _dialog.visibleExitButton
        onBackClicked: _dialog.reject()
        onOpenRemoveDialogClicked: _dialog.openRemoveDialogClicked()
        onAllStopAndRemove: _dialog.allStopAndRemove()

        // A short Backspace or Escape closes the panel; 0 locks.
        SurfaceKeys {
            objectName: "supportKeys"
            surface: _dialog
            onBackSpaceToClosePressed: _dialog.reject()
            onKeyEscapePressed: _dialog.reject()
        }
    }
}
