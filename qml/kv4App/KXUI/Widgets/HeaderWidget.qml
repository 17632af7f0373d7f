import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import kv4App

// The bar across the top of the order and settings pages. It shows what the
// main window gives it and reports the operator's choices as signals.
Item {
    id: _root

    required property string firstname
    required property string lastname
    required property string post
    property bool httpIsConnected: false
    required property bool localSyncIsEnabled
    required property string typeLocalSync
    required property bool localSyncIsConnected
    required property var localDeviceModel
    // What keeps the peers unheard, for the connection popup.
    property var peerProblems: []
    property string statusTitle: ""
    property string statusColor: ""
    property string title: ""
    property alias popupConnect: _connectPopup
    property var modelPopup: []
    property bool isCanScrollNext: false
    property bool isCanScrollPrev: false
    property bool isGeneralShiftOpened: true
    readonly property bool isPopupOpened: _menu.opened
    property bool isNeedBloor: false
    property int currentPage: 0
    property int allPages: 0
    property int allOrdersCount: 0
    property int readyOrdersCount: 0
    property int currentOrdersCount: 0
    property bool isScrollPageVisible: true
    readonly property var toolBarModel: [
        { "name": qsTr("Все заказы"), "number": isGeneralShiftOpened ? allOrdersCount : 0, "type": "allOrders" },
        { "name": qsTr("Готовы"), "number": isGeneralShiftOpened ? readyOrdersCount : 0, "type": "readyOrders" },
        { "name": qsTr("Готовятся"), "number": isGeneralShiftOpened ? currentOrdersCount : 0, "type": "currentOrders" }
    ]

    readonly property alias toolBar: _toolBar
    readonly property alias popupMenu: _menu
    readonly property alias userProfile: _profile
    readonly property alias statusConnect: _connect

    signal blockClicked()
    signal secretMenuCalled()
    signal packgeClicked()
    signal prevClicked()
    signal nextClicked()
    signal settingsClicked()
    signal supportClicked()
    signal backClicked()
    signal toolBarClicked(var itemType)
    signal popupOpen()

    function moveKVToolBar() {
        _toolBar.moveCurrentIndex()
    }

    function openPopup() {
        _menu.open()
    }

    function closePopup() {
        _menu.close()
    }

    function nextPopupType() {
        _menu.next()
    }

    function keyEnterPressed() {
        _menu.keyEnterPressed()
    }

    // Back to the first tab; the kept choice follows, so a later change of the
    // counts does not bring back a tab the operator left at the lock page.
    function resetToolBar() {
        _toolBar.currentIndex = 0
        _toolBar.lastSavedIndex = 0
    }

    // A new model makes the bar select its first tab; the operator's choice is
    // put back at once. The mark is set before the model is handed over, so the
    // bar's own reset restores it, and it never outlives this call: a later tap
    // on a tab is never overridden by it.
    function _applyToolBarModel() {
        _toolBar.isModelChanged = true
        _toolBar.model = toolBarModel
        if (_toolBar.isModelChanged)
            _restoreToolBarIndex()
    }

    function _restoreToolBarIndex() {
        _toolBar.isModelChanged = false
        _toolBar.currentIndex = _toolBar.lastSavedIndex
    }

    function _menuChosen(type: string) {
        _menu.close()
        if (type === "package")
            packgeClicked()
        else if (type === "settings")
            settingsClicked()
        else if (type === "support")
            supportClicked()
    }

    onToolBarModelChanged: _applyToolBarModel()
    Component.onCompleted: _applyToolBarModel()

    height: DpiSettings.scaling(64)

    RowLayout {
        id: _row
        anchors.fill: parent
        spacing: DpiSettings.scaling(2)

        KVFonts {}

        Rectangle {
            id: _panel
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: DpiSettings.scaling(460)
            radius: DpiSettings.scaling(12)
            color: Theme.colorBackgroundBasic

            Row {
                x: DpiSettings.scaling(12)
                spacing: DpiSettings.scaling(12)

                Image {
                    y: DpiSettings.scaling(12)
                    width: DpiSettings.scaling(40)
                    height: DpiSettings.scaling(40)
                    source: "qrc:/icons/logo/kv-logo.svg"

                    // Five taps, each within a second of the one before, open the service menu.
                    KVClickCounter {
                        objectName: "logoClickCounter"
                        onTriggered: _root.secretMenuCalled()
                    }
                }

                Row {
                    objectName: "titleRow"
                    visible: !_root.isScrollPageVisible
                    width: DpiSettings.scaling(252)
                    height: DpiSettings.scaling(64)
                    spacing: DpiSettings.scaling(12)

                    ImageButton {
                        objectName: "backButton"
                        anchors.verticalCenter: parent.verticalCenter
                        size: "xs"
                        type: "primary"
                        source: Theme.isDark ? "qrc:/icons/arrow-back-white.svg" : "qrc:/icons/arrow-back-gray.svg"
                        onClicked: _root.backClicked()
                    }

                    Label {
                        objectName: "titleLabel"
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.colorTextPrimary
                        font.pixelSize: DpiSettings.scaling(18)
                        font.weight: Font.DemiBold
                        font.bold: true
                        text: _root.title
                    }
                }

                KVToolBar {
                    id: _toolBar
                    objectName: "headerToolBar"
                    y: DpiSettings.scaling(12)
                    // 475 wide, or narrower where the page counter would cover it
                    // (a 1024 wide screen): its entries then shrink.
                    width: Math.max(0, Math.min(DpiSettings.scaling(475),
                                                _pageCounter.x - x - parent.x - DpiSettings.scaling(12)))
                    height: DpiSettings.scaling(40)
                    visible: _root.isScrollPageVisible

                    onCurrentIndexChanged: {
                        if (_toolBar.isModelChanged)
                            _root._restoreToolBarIndex()
                    }

                    onClicked: (index) => {
                        _toolBar.lastSavedIndex = index
                        if (index >= 0 && index < _root.toolBarModel.length)
                            _root.toolBarClicked(_root.toolBarModel[index].type)
                    }
                }
            }

            // The status badge: a rounded label 32 high whose width follows its text.
            Rectangle {
                id: _statusBadge
                objectName: "statusBadge"

                readonly property string text: _root.statusTitle

                function takeStatusColor() {
                    if (_root.statusColor !== "")
                        _statusBadge.color = _root.statusColor
                }

                visible: _root.statusTitle !== ""
                height: DpiSettings.scaling(32)
                width: _statusLabel.implicitWidth + DpiSettings.scaling(24)
                radius: height / 2
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: DpiSettings.scaling(28)
                onVisibleChanged: takeStatusColor()
                onTextChanged: takeStatusColor()

                Label {
                    id: _statusLabel
                    anchors.centerIn: parent
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextButton
                    text: _statusBadge.text
                }
            }

            Row {
                id: _pageCounter
                objectName: "pageCounter"
                visible: _root.isScrollPageVisible
                y: DpiSettings.scaling(16)
                x: _panel.width - width - DpiSettings.scaling(12)
                width: DpiSettings.scaling(129)
                height: DpiSettings.scaling(32)
                spacing: DpiSettings.scaling(8)

                ImageButton {
                    objectName: "prevButton"
                    size: "xs"
                    enabledColor: Theme.colorBackgroundMain
                    disabledColor: Theme.colorBackgroundMain
                    pressedColor: Theme.colorBackgroundSecondary
                    enabled: _root.isCanScrollPrev
                    source: enabled ? "qrc:/icons/arrow-back-white.svg" : "qrc:/icons/arrow-back-disabled.svg"
                    onClicked: _root.prevClicked()
                }

                Label {
                    objectName: "pageCounterLabel"
                    width: DpiSettings.scaling(49)
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(12)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    text: qsTr("стр %1/%2").arg(_root.currentPage).arg(_root.allPages)
                }

                ImageButton {
                    objectName: "nextButton"
                    size: "xs"
                    enabledColor: Theme.colorBackgroundMain
                    disabledColor: Theme.colorBackgroundMain
                    pressedColor: Theme.colorBackgroundSecondary
                    enabled: _root.isCanScrollNext
                    source: enabled ? "qrc:/icons/arrow-to-white.svg" : "qrc:/icons/arrow-to-disabled.svg"
                    onClicked: _root.nextClicked()
                }
            }
        }

        UserProfile {
            id: _profile
            Layout.fillWidth: true
            Layout.minimumWidth: DpiSettings.scaling(100)
            Layout.preferredWidth: DpiSettings.scaling(274)
            Layout.maximumWidth: DpiSettings.scaling(274)
            Layout.fillHeight: true
            firstname: _root.firstname
            lastname: _root.lastname
            post: _root.post
            onClicked: _menu.open()
        }

        ImageButton {
            id: _lockButton
            objectName: "lockButton"
            Layout.minimumWidth: DpiSettings.scaling(64)
            Layout.preferredWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            size: "xl"
            source: "qrc:/icons/lock-blue.svg"
            onClicked: _root.blockClicked()
        }

        KVStatusConnect {
            id: _connect
            objectName: "statusConnect"
            Layout.minimumWidth: DpiSettings.scaling(64)
            Layout.preferredWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            httpConnected: _root.httpIsConnected
            localSyncIsEnabled: _root.localSyncIsEnabled
            localSyncIsConnected: _root.localSyncIsConnected
            onClicked: _connectPopup.open()
        }
    }

    FastBlur {
        anchors.fill: _row
        source: _row
        radius: 24
        visible: _root.isNeedBloor
    }

    // The user menu hangs from the profile's lower edge, centred under it.
    KVPopup {
        id: _menu
        objectName: "headerMenu"
        parent: _profile
        y: _profile.height
        model: _root.modelPopup
        onClicked: (type) => _root._menuChosen(type)
        onOpened: _root.popupOpen()
    }

    StatusConnectPopup {
        id: _connectPopup
        parent: _connect
        y: _connect.height
        httpConnected: _root.httpIsConnected
        localSyncIsEnabled: _root.localSyncIsEnabled
        typeLocalSync: _root.typeLocalSync
        localSyncIsConnected: _root.localSyncIsConnected
        localDeviceModel: _root.localDeviceModel
        peerProblems: _root.peerProblems
    }
}
