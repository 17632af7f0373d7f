#include "fontfallback.h"

#include "shared/logmessage.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

bool FontFallback::apply(const QString &family, const QString &substitute)
{
    if (QFontDatabase::hasFamily(family))
        return false;
    if (QFont::substitutes(family).contains(substitute, Qt::CaseInsensitive))
        return false;
    QFont::insertSubstitution(family, substitute);
    KV_LOG(LogInfo, "FontFallback::apply",
           "[FONT] op=load status=fallback family=" << family << " substitute=" << substitute);
    return true;
}

// The font files the program carries under :/fonts join the application's
// fonts, so that the screens ask for their families by name; a family whose
// file is missing falls back to its substitute.
void FontFallback::loadBundledFonts()
{
    QDirIterator files(QStringLiteral(":/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        if (QFontDatabase::addApplicationFont(files.next()) < 0)
            KV_LOG(LogWarning, "FontFallback::loadBundledFonts", "[FONT] op=load status=error file=" << files.filePath());
}

void FontFallback::useInterfaceFonts()
{
    loadBundledFonts();
    apply();
    if (!QFontDatabase::hasFamily(SubstituteFamily))
        return;
    QFont font = QGuiApplication::font();
    font.setFamily(SubstituteFamily);
    QGuiApplication::setFont(font);
}
