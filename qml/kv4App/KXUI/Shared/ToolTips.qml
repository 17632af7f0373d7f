import QtQuick
import kv4App

// The hot-key hints drawn over the header bar. The main window covers itself
// with one instance and opens or closes the hints as the hint mode changes.
Item {
    id: _root

    // True while an order page is on top: the tool bar and the page counter
    // are shown, and with them their "/", "+" and "-" hints.
    property bool isShowToolBarToolTip: false
    // Set by the main window while the header bar is shown; the header's
    // hints ("*", "0" and the others) name nothing on the pages before it.
    property bool isHeaderShown: true
    // Set by the main window while the header's menu is open.
    property bool isHeaderPopupOpened: false

    readonly property alias popupToolTip: _popupToolTip
    readonly property alias prevToolTip: _prevToolTip
    readonly property alias nextToolTip: _nextToolTip
    readonly property alias toolBarToolTip: _toolBarToolTip
    readonly property alias userToolTip: _userToolTip
    readonly property alias lockToolTip: _lockToolTip

    // Which hints have been asked for. A hint shows while it is asked for and
    // the control it names is on screen.
    property bool _popupWanted: false
    property bool _prevWanted: false
    property bool _nextWanted: false
    property bool _toolBarWanted: false
    property bool _headerWanted: false

    function showToolTips() {
        _nextWanted = true
        _prevWanted = true
        _headerWanted = true
        _toolBarWanted = true
    }

    // Every hint goes, whatever page is on top.
    function hideToolTips() {
        _nextWanted = false
        _prevWanted = false
        _headerWanted = false
        _popupWanted = false
        _toolBarWanted = false
    }

    function showHeaderWidgetPopupToolTip() { _popupWanted = true }
    function hideHeaderWidgetPopupToolTip() { _popupWanted = false }
    function showNextToolTip() { _nextWanted = true }
    function hideNextToolTip() { _nextWanted = false }
    function showPrevToolTip() { _prevWanted = true }
    function hidePrevButnToolTip() { _prevWanted = false }
    function showToolBarToolTip() { _toolBarWanted = true }
    function hideToolBarToolTip() { _toolBarWanted = false }

    KVToolTip {
        id: _popupToolTip
        visible: _root._popupWanted && _root.isHeaderShown
        toolTipText: "/ - Enter"
        width: DpiSettings.scaling(69)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(258)
        y: DpiSettings.scaling(65)
    }

    KVToolTip {
        id: _prevToolTip
        visible: _root._prevWanted && _root.isHeaderShown && _root.isShowToolBarToolTip
        toolTipText: "-"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(529)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _nextToolTip
        visible: _root._nextWanted && _root.isHeaderShown && _root.isShowToolBarToolTip
        toolTipText: "+"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(432)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _toolBarToolTip
        visible: _root._toolBarWanted && _root.isHeaderShown && _root.isShowToolBarToolTip
        toolTipText: "/"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: DpiSettings.scaling(130)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _userToolTip
        visible: _root._headerWanted && _root.isHeaderShown
        toolTipText: "*"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(152)
        y: DpiSettings.scaling(4)
    }

    KVToolTip {
        id: _lockToolTip
        visible: _root._headerWanted && _root.isHeaderShown
        toolTipText: "0"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: _root.width - width - DpiSettings.scaling(94)
        y: DpiSettings.scaling(4)
    }
}
