#pragma once

#include <QString>

// Where the interface font is not installed (it is not in the program's
// resources), text asking for its family is drawn in a packaged font with
// Cyrillic instead: a font substitution is registered once and said in the log.
class FontFallback
{
public:
    static inline const QString InterfaceFamily = QStringLiteral("Onest");
    static inline const QString SubstituteFamily = QStringLiteral("Liberation Sans");

    // Registers `substitute` for `family` when no font of that family is
    // available. Returns true when it registered the substitution now; false
    // when the family exists or the substitution was in place already.
    static bool apply(const QString &family = InterfaceFamily, const QString &substitute = SubstituteFamily);

    // The fonts of the screens: the fallback above, and the substitute as the
    // application's default font where it is installed. The screens' plain
    // labels are laid out for a sans of its widths; the wider default sans of
    // a desktop would overrun their fixed boxes.
    static void useInterfaceFonts();

private:
    static void loadBundledFonts();
};
