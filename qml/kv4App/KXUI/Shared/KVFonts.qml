import QtQuick

// Publishes the family of the interface font. The program adds the font files
// it carries to its fonts at start; where the file is not in the program, the
// application's font substitution stands in for the family.
Item {
    readonly property string onest: "Onest"
}
