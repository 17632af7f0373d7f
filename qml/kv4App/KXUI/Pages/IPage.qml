import QtQuick
import QtQuick.Controls.Basic
import kv4App

// The base of every page of the main window's stack: the state the window and
// the header read from the page on top, and the key functions the window
// calls for the hot keys. Each function does nothing here; a page gives its
// own for the keys it handles.
Page {
    id: _page

    property int allPages: 0
    property int currentPage: 0
    property int delegateWidth: 0
    property string headerTitle: ""
    property bool isAppToolTipsOpened: false
    property bool isCanScrollNext: false
    property bool isCanScrollPrev: false
    property bool isGeneralShiftOpened: false
    property bool isPageToolTipsOpened: false
    property bool isScrollPageVisible: true
    property var modelPopup: [
        {
            "type": "support",
            "icon": Theme.isDark ? "qrc:/icons/support-white.svg" : "qrc:/icons/support-gray.svg",
            "text": qsTr("Техническая поддержка")
        },
        {
            "type": "settings",
            "icon": Theme.isDark ? "qrc:/icons/settings-white.svg" : "qrc:/icons/settings-gray.svg",
            "text": qsTr("Настройки")
        }
    ]
    // The item that takes the keys while this page is on top and no surface
    // covers it; null leaves them to the window's hot keys.
    property Item keyReceiver: null
    property int selectedIndex: -1
    property var selectedItem: null
    property int viewMaxVisibleCount: 0
    property bool visibleRemoveButton: true

    function backSpacePressed() {}
    function arrowPressed(key: int) {}
    function backSpaceToClosePressed() {}
    function hideToolTips() {}
    function keyAsteriskPressed() {}
    function keyCommaPressed() {}
    function keyEnterPressed() {}
    function keyEscapePressed() {}
    function keyMinusPressed() {}
    function keyPlusPressed() {}
    function keySlashPressed() {}
    function keyZeroPressed() {}
    function next() {}
    function numpadKeyPressed(number: int) {}
    function prev() {}
    function scrollDown() {}
    function scrollUp() {}
    function showToolTips() {}

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }
}
