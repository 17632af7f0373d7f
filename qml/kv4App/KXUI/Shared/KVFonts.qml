import QtQuick

// Loads the interface font from the resources and publishes its family. Text
// that asks for "Onest" is drawn in it; where the file is not in the program,
// the application's font substitution stands in for the family.
Item {
    id: _fonts

    readonly property string onest: _loader.status === FontLoader.Ready ? _loader.name : "Onest"

    FontLoader {
        id: _loader
        source: "qrc:/fonts/Onest/Onest.ttf"
    }
}
