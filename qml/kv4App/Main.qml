import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The application window: the stack of pages, the shared header, the hot keys
// and their hints, and the dialogs every page shares. It keeps no data of its
// own beyond the hint mode; its work is routing.
ApplicationWindow {
    id: _app

    // The hint mode: small labels show which hot key does what.
    property bool isToolTipsOpened: false
    // The page on top of the stack; everything forwarded to "the page" goes here.
    readonly property IPage currentPage: _stackView.currentItem instanceof IPage ? _stackView.currentItem : null
    // A control of a page or of the header that took the keyboard focus with
    // a press still held; the hot keys take the focus back once it is let go.
    property Item pressedFocusItem: null
    // The list of a combo box on top that keeps the keys while it is open;
    // they go back once it closes.
    property var openList: null

    // The design size; without full screen no more than the screen it opens
    // on leaves free (see fitScreen).
    width: 1280
    height: 776
    visible: true
    title: qsTr("KORVANTIS PACKAGE V4")
    visibility: UiSettings.isFullscreen ? Window.FullScreen : Window.AutomaticVisibility

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    // Removes every page above `page`; nothing when it is on top or not on the stack.
    function popDownTo(page: Item) {
        if (_stackView.currentItem !== page && _stackView.find(function (item) { return item === page }) !== null)
            _stackView.pop(page)
    }

    // Puts `page` in the place of the top page, unless it is on the stack already.
    function replaceWith(page: Item) {
        if (_stackView.find(function (item) { return item === page }) === null)
            _stackView.replace(page)
    }

    function orderPageOf(type: string): Item {
        switch (type) {
        case "allOrders": return _ordersPage
        case "readyOrders": return _readyOrdersPage
        case "currentOrders": return _currentOrdersPage
        }
        return null
    }

    function isWithin(item: Item, ancestor: Item): bool {
        for (let next = item; next; next = next.parent) {
            if (next === ancestor)
                return true
        }
        return false
    }

    // The item a surface of the key owner lies in: a popup's own item, or
    // the window's content for the pages.
    function surfaceItem(surface: var): Item {
        return surface && surface.contentItem ? surface.contentItem.parent : _app.contentItem
    }

    // True when `item` lies under the surface on top: on the pages, the
    // header, or a surface lower in the key owner's stack.
    function isUnderTop(item: Item): bool {
        if (!KeyOwner.top)
            return false
        if (isWithin(item, _app.contentItem))
            return true
        return KeyOwner.surfaces().some(function (surface) {
            return surface !== KeyOwner.top && isWithin(item, surfaceItem(surface))
        })
    }

    // The keys belong to the receiver of the surface on top (see KeyOwner).
    // Whatever else takes the focus gives it back: a button, tab or setting
    // touched on top as soon as the touch is over, its click handled; a text
    // field on top keeps it while the operator works in it, a combo box while
    // its list is open; anything under the top, or nothing, gives it back at
    // once. A list that a control on top opened (a combo box's) keeps it.
    function returnKeysAfterTouch() {
        const item = activeFocusItem
        openList = null
        if (item === KeyOwner.currentReceiver()) {
            pressedFocusItem = null
            return
        }
        if (item && isWithin(item, surfaceItem(KeyOwner.top))) {
            if (item instanceof ComboBox && item.popup.visible)
                openList = item.popup
            if (item instanceof TextInput || item instanceof TextEdit || openList) {
                pressedFocusItem = null
                return
            }
            if (item.pressed === true) {
                pressedFocusItem = item
                return
            }
        } else if (item && !isUnderTop(item)) {
            pressedFocusItem = null
            return
        }
        pressedFocusItem = null
        KeyOwner.giveKeys()
    }

    function openSupport() {
        _supportDialog.open()
    }

    function showShiftClosedNotice() {
        Utils.showGeneralShiftClosedDialog(_app.contentItem)
        _headerWidget.isNeedBloor = true
    }

    function removeShiftClosedNotice() {
        Utils.closeGeneralShiftClosedDialog()
        _headerWidget.isNeedBloor = false
    }

    // The lock, by 0 on any surface or page past the lock page, or by the
    // lock icon: every menu, dialog and notice closes, no card stays chosen
    // for the next user, the tool bar is back on its first entry and the lock
    // page alone holds the keys. The notice of a closed shift belongs to the
    // order pages: it goes with them (the next sign-in shows it again while
    // the shift stays closed). Key 0 also ends the hint mode. The key that
    // locks is spent on the lock: the PIN starts empty, and the digits typed
    // after it, while the lock page slides in, are the PIN's.
    function lock(byKey: bool) {
        removeShiftClosedNotice()
        KeyOwner.clear()
        _keyboardDialog.close()
        for (const page of [_ordersPage, _readyOrdersPage, _currentOrdersPage])
            page.select(null, -1)
        popDownTo(_blockPage)
        _headerWidget.resetToolBar()
        if (byKey)
            endHintsByZero()
        KeyOwner.giveKeys()
    }

    // Key 0 ends the hint mode wherever it is pressed, the lock page included.
    function endHintsByZero() {
        isToolTipsOpened = false
        _toolTips.hideToolTips()
        _hotKeys.hintsOn = false
    }

    function switchHints(on: bool) {
        if (on) {
            _toolTips.showToolTips()
            if (currentPage)
                currentPage.showToolTips()
        } else {
            _toolTips.hideToolTips()
            if (currentPage)
                currentPage.hideToolTips()
        }
        isToolTipsOpened = on
    }

    // A callback for an operation of the core that calls `done` once it has
    // succeeded. A failure is shown to the operator and leaves everything as
    // it stands, so a dialog never closes as if its work had been done.
    function answerThen(done: var): var {
        return function (message, description) {
            if (message) {
                Utils.showErrorDialog(_stackView, message === true ? qsTr("Ошибка") : String(message),
                                      description ? String(description) : "")
                return
            }
            done()
        }
    }

    function dispatchThen(name: string, args: var, done: var) {
        AppCore.dispatch(name, args, answerThen(done))
    }

    function removeDatabase(dialog: var) {
        dispatchThen("remove_db", {}, function () {
            dialog.close()
            popDownTo(_authPage)
        })
    }

    // Full screen is a state a window manager acts on; a kiosk often runs
    // none, and the window would keep its first size. It takes the geometry
    // of its screen itself. Without full screen it keeps its design size
    // where the screen has room for it, and is made smaller where it has not.
    function fitScreen() {
        if (!screen)
            return
        if (!UiSettings.isFullscreen) {
            width = Math.min(1280, screen.width, screen.desktopAvailableWidth)
            height = Math.min(776, screen.height, screen.desktopAvailableHeight)
            return
        }
        x = screen.virtualX
        y = screen.virtualY
        width = screen.width
        height = screen.height
    }

    onScreenChanged: fitScreen()

    Connections {
        target: _app.screen
        function onWidthChanged() { _app.fitScreen() }
        function onHeightChanged() { _app.fitScreen() }
        function onVirtualXChanged() { _app.fitScreen() }
        function onVirtualYChanged() { _app.fitScreen() }
    }

    Component.onCompleted: {
        AppCore.mainCompleted(_app)
        UiSettings.fromJson(AppCore.settingspage.uiJson)
        fitScreen()
        Theme.theme = Qt.binding(function () { return AppCore.settingspage.currentTheme })
        KeyOwner.pageReceiver = Qt.binding(function () {
            return _app.currentPage && _app.currentPage.keyReceiver ? _app.currentPage.keyReceiver : _hotKeys
        })
        KeyOwner.giveKeys()
    }

    Connections {
        target: KeyOwner
        function onLockRequested() { _app.lock(true) }
        // A new page on top takes the keys unless a surface stands over it.
        function onPageReceiverChanged() {
            if (!KeyOwner.top)
                KeyOwner.giveKeys()
        }
    }

    // A text field that takes the focus gets the on-screen keyboard when the
    // settings ask for it; the keyboard's own editing area never does.
    onActiveFocusItemChanged: {
        Qt.callLater(_app.returnKeysAfterTouch)
        const item = activeFocusItem
        if (!UiSettings.useVirtualKeyboard || !item || item === _keyboardDialog.keyboardArea)
            return
        if (item instanceof TextInput || item instanceof TextArea) {
            _keyboardDialog.textInput = item
            _keyboardDialog.open()
        }
    }

    Connections {
        target: _app.pressedFocusItem
        ignoreUnknownSignals: true
        function onPressedChanged() { Qt.callLater(_app.returnKeysAfterTouch) }
    }

    Connections {
        target: _app.openList
        ignoreUnknownSignals: true
        function onClosed() { Qt.callLater(_app.returnKeysAfterTouch) }
    }

    Connections {
        target: AppCore
        function onError(title: string, message: string) {
            Utils.showReport(_stackView, title, message)
        }
    }

    // The pages' receiver: it holds the keys while no menu, dialog or notice
    // is open, and hands them to the page on top. Each open surface has its
    // own receiver, so nothing here asks what is open.
    SurfaceKeys {
        id: _hotKeys
        objectName: "main.hot_keys"

        onNumpadNumberKeyPressed: (number) => { if (_app.currentPage) _app.currentPage.numpadKeyPressed(number) }
        onKeyPlusPressed: { if (_app.currentPage) _app.currentPage.keyPlusPressed() }
        onKeyMinusPressed: { if (_app.currentPage) _app.currentPage.keyMinusPressed() }
        onKeySlashPressed: {
            if (_headerWidget.visible && _headerWidget.isScrollPageVisible)
                _headerWidget.moveKVToolBar()
        }
        onKeyEnterPressed: { if (_app.currentPage) _app.currentPage.keyEnterPressed() }
        onKeyEscapePressed: { if (_app.currentPage) _app.currentPage.keyEscapePressed() }
        onArrowPressed: (key) => { if (_app.currentPage) _app.currentPage.arrowPressed(key) }
        // The menu lives in the header, which shows only past the PIN lock:
        // while it is hidden "*" opens nothing, so no entry leads past the lock.
        onKeyAsteriskPressed: {
            if (_headerWidget.visible)
                _headerWidget.openPopup()
        }
        // Past the lock page 0 locks; on the lock page (and the pages before
        // it) it is the page's own key, a digit of the PIN there.
        onKeyZeroPressed: {
            if (_stackView.depth > 3) {
                _app.lock(true)
                return
            }
            _app.endHintsByZero()
            if (_app.currentPage)
                _app.currentPage.keyZeroPressed()
        }
        onBackSpacePressed: _app.switchHints(true)
        onBackSpaceReleased: _app.switchHints(false)
        onBackSpaceToClosePressed: { if (_app.currentPage) _app.currentPage.backSpaceToClosePressed() }
    }

    ToolTips {
        id: _toolTips
        width: parent.width
        height: parent.height
        isHeaderPopupOpened: _headerWidget.isPopupOpened
        isHeaderShown: _headerWidget.visible
        isShowToolBarToolTip: _app.currentPage ? _app.currentPage.isScrollPageVisible : false
    }

    StackView {
        id: _stackView
        objectName: "main.stack"
        width: parent.width
        height: parent.height
        initialItem: _authPage
        // The notice of a closed shift stands over the order pages only: it
        // goes with them, whatever took them away (a lock, the removal of
        // the data), and never stands over the lock or sign-in page.
        onDepthChanged: {
            if (depth <= 3)
                _app.removeShiftClosedNotice()
        }
    }

    AuthPage {
        id: _authPage
        objectName: "main.auth_page"
        visible: false
        onSigned: {
            _secretMenuDialog.visibleRemoveDB = false
            _stackView.push(_loadingPage)
        }
        onSecretMenuCalled: _secretMenuDialog.open()
        // The domain field holds the keys; a Backspace stroke it does not
        // edit by is the hint hold, as on every page.
        hotKeys: _hotKeys
    }

    Connections {
        target: AppCore.qmlEnv
        function onIsGeneralShiftOpenedChanged() {
            if (!AppCore.qmlEnv.isGeneralShiftOpened && _stackView.depth > 3)
                _app.showShiftClosedNotice()
            else
                _app.removeShiftClosedNotice()
        }
    }

    BlockPage {
        id: _blockPage
        objectName: "main.block_page"
        visible: false
        onUserSigned: {
            if (!AppCore.qmlEnv.isGeneralShiftOpened)
                _app.showShiftClosedNotice()
            _stackView.push(_ordersPage)
        }
        onSupportClicked: _app.openSupport()
    }

    LoadingPage {
        id: _loadingPage
        objectName: "main.loading_page"
        visible: false
        onDbSynced: _stackView.push(_blockPage)
        onSupportClicked: _app.openSupport()
    }

    OrdersPage {
        id: _ordersPage
        objectName: "main.orders_page"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: AppCore.qmlEnv.isGeneralShiftOpened
    }

    ReadyOrdersPage {
        id: _readyOrdersPage
        objectName: "main.ready_orders_page"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: AppCore.qmlEnv.isGeneralShiftOpened
    }

    PreparingOrdersPage {
        id: _currentOrdersPage
        objectName: "main.preparing_orders_page"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: AppCore.qmlEnv.isGeneralShiftOpened
    }

    // Hidden like the others until the stack first shows it: left visible it
    // would lie, unsized, over the pages.
    SettingsPage {
        id: _settingsPage
        objectName: "main.settings_page"
        visible: false
        onBackClicked: {
            _stackView.pop()
            if (_app.isToolTipsOpened)
                _toolTips.showToolTips()
        }
    }

    HeaderWidget {
        id: _headerWidget
        objectName: "main.header"
        z: 50
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(8)
        width: _app.contentItem.width - DpiSettings.scaling(16)
        visible: _stackView.depth > 3

        title: _app.currentPage && _app.currentPage.headerTitle ? _app.currentPage.headerTitle : ""
        modelPopup: _app.currentPage && _app.currentPage.modelPopup ? _app.currentPage.modelPopup : []
        isGeneralShiftOpened: AppCore.qmlEnv.isGeneralShiftOpened
        allOrdersCount: AppCore.orderspage.allOrdersCount
        readyOrdersCount: AppCore.orderspage.readyOrdersCount
        currentOrdersCount: AppCore.orderspage.preparingOrdersCount
        firstname: AppCore.qmlEnv.userFirstname
        lastname: AppCore.qmlEnv.userLastname
        post: AppCore.qmlEnv.userRoleName
        httpIsConnected: AppCore.qmlEnv.isOnline
        localSyncIsEnabled: AppCore.localSyncDBService.enable
        typeLocalSync: AppCore.localSyncDBService.type
        localSyncIsConnected: AppCore.localSyncDBService.isConnect
        localDeviceModel: AppCore.localSyncDBService.deviceModel
        peerProblems: AppCore.localSyncDBService.health.problems
        popupConnect.lastUpdate: AppCore.qmlEnv.lastUpdate
        popupConnect.allOperationCount: AppCore.authPage.countUnsyncEntity
        statusTitle: ""
        statusColor: "#FFFFFF"
        isScrollPageVisible: _app.currentPage ? _app.currentPage.isScrollPageVisible : false
        currentPage: _app.currentPage ? _app.currentPage.currentPage : 0
        allPages: _app.currentPage ? _app.currentPage.allPages : 0
        isCanScrollPrev: _app.currentPage ? _app.currentPage.isCanScrollPrev : false
        isCanScrollNext: _app.currentPage ? _app.currentPage.isCanScrollNext : false

        onToolBarClicked: (itemType) => {
            const page = _app.orderPageOf(String(itemType))
            if (page)
                _app.replaceWith(page)
        }
        onSettingsClicked: {
            _toolTips.hideToolBarToolTip()
            _toolTips.hideNextToolTip()
            _toolTips.hidePrevButnToolTip()
            _stackView.push(_settingsPage)
        }
        onBackClicked: _stackView.pop()
        // "Экран сборки" leaves the settings for the order page below them,
        // whichever of the three it is.
        onPackgeClicked: {
            if (_stackView.currentItem === _settingsPage)
                _stackView.pop()
            if (_app.isToolTipsOpened) {
                _toolTips.showToolBarToolTip()
                _toolTips.showNextToolTip()
                _toolTips.showPrevToolTip()
            }
        }
        // As with the 0 key, the next sign-in starts on the all-orders page,
        // so the tool bar starts again on its first tab.
        onBlockClicked: _app.lock(false)
        onSupportClicked: _app.openSupport()
        onSecretMenuCalled: _secretMenuDialog.open()
        onNextClicked: { if (_app.currentPage) _app.currentPage.next() }
        onPrevClicked: { if (_app.currentPage) _app.currentPage.prev() }
        onPopupOpen: {
            if (_app.isToolTipsOpened)
                _toolTips.showHeaderWidgetPopupToolTip()
        }
        onIsPopupOpenedChanged: {
            if (!isPopupOpened)
                _toolTips.hideHeaderWidgetPopupToolTip()
        }
    }

    SupportDialog {
        id: _supportDialog
        objectName: "main.support_dialog"
        backgroundItem: _app.contentItem
        y: parent.height / 2 - height / 2
        pointName: AppCore.authPage.pointName
        terminalName: AppCore.authPage.terminalName
        domain: AppCore.authPage.domain
        partner: AppCore.authPage.partner
        email: AppCore.authPage.email
        networkInfo: AppCore.authPage.networkInfo
        supportPhone: AppCore.authPage.supportPhone
        versioName: AppCore.authPage.longVersionString
        visibleRemoveButton: _app.currentPage ? _app.currentPage.visibleRemoveButton : false
        visibleExitButton: true
        onOpenRemoveDialogClicked: openAnswerDialog()
        // Past the lock a user is signed in: the removal flow asks for that
        // user's right and shows its refusal.
        onAllStopAndRemove: _app.removeDatabase(_supportDialog)
    }

    SecretMenuDialog {
        id: _secretMenuDialog
        objectName: "main.secret_menu"
        backgroundItem: _app.contentItem
        x: parent.width / 2 - width / 2
        y: parent.height / 2 - height / 2
        visibleRemoveDB: true
        useHttps: AppCore.authPage.useHttps
        ignoreSslErros: AppCore.authPage.ignoreSslErrors
        lvlPushLog: AppCore.authPage.lvlPushLog
        // The options go to the core's local route, which no other terminal can run.
        onSaveClicked: (values) => {
            AppCore.applySecretMenuSettings(values, _app.answerThen(function () { _secretMenuDialog.close() }))
        }
        onRemoveDbClicked: _app.removeDatabase(_secretMenuDialog)
    }

    StatusDialog {
        id: _statusDialog
        objectName: "main.status_dialog"
        backgroundItem: _app.contentItem
        visibleCancel: false
        onAccepted: close()
        onRejected: close()
    }

    KVKeyboardDialog {
        id: _keyboardDialog
        objectName: "main.keyboard_dialog"
        backgroundItem: _app.contentItem
    }
}
