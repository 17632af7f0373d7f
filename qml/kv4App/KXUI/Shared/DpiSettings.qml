pragma Singleton
import QtQuick

// The one scaling function of the interface: every size is a design value for
// a 160 dpi screen and passes through scaling().
QtObject {
    id: _root

    // Physical dots per inch of the primary screen.
    property real dpi: Screen.pixelDensity * 25.4

    function scaling(x: real): real {
        if (_root.dpi < 120)
            return x
        return x * _root.dpi / 160
    }
}
