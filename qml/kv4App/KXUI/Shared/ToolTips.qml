import QtQuick
import kv4App

// The hot-key hints drawn over the header bar. The main window covers itself
// with one instance and opens or closes the hints as the hint mode changes.
Item {
    id: _root

    property bool isShowToolBarToolTip: false
    // Set by the main window while the header's menu is open.
    property bool isHeaderPopupOpened: false

    readonly property alias popupToolTip: _popupToolTip
    readonly property alias prevToolTip: _prevToolTip
    readonly property alias nextToolTip: _nextToolTip
    readonly property alias toolBarToolTip: _toolBarToolTip
    readonly property alias userToolTip: _userToolTip
    readonly property alias lockToolTip: _lockToolTip

    function showToolTips() {
        _nextToolTip.open()
        _prevToolTip.open()
        _userToolTip.open()
        _lockToolTip.open()
        if (isShowToolBarToolTip)
            _toolBarToolTip.open()
    }

    function hideToolTips() {
        _nextToolTip.close()
        _prevToolTip.close()
        _userToolTip.close()
        _lockToolTip.close()
        _popupToolTip.close()
        if (isShowToolBarToolTip)
            _toolBarToolTip.close()
    }

    function showHeaderWidgetPopupToolTip() { _popupToolTip.open() }
    function hideHeaderWidgetPopupToolTip() { _popupToolTip.close() }
    function showNextToolTip() { _nextToolTip.open() }
    function hideNextToolTip() { _nextToolTip.close() }
    function showPrevToolTip() { _prevToolTip.open() }
    function hidePrevButnToolTip() { _prevToolTip.close() }
    function showToolBarToolTip() { _toolBarToolTip.open() }
    function hideToolBarToolTip() { _toolBarToolTip.close() }

    KVToolTip {
        id: _popupToolTip
        toolTipText: "/ - Enter"
        width: DpiSettings.scaling(69)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(258)
        y: DpiSettings.scaling(65)
    }

    KVToolTip {
        id: _prevToolTip
        toolTipText: "-"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(529)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _nextToolTip
        toolTipText: "+"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(432)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _toolBarToolTip
        toolTipText: "/"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: DpiSettings.scaling(130)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _userToolTip
        toolTipText: "*"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(152)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _lockToolTip
        toolTipText: "0"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(94)
        y: DpiSettings.scaling(4)
    }
}
