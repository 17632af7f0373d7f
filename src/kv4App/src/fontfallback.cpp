#include "fontfallback.h"

#include "shared/logmessage.h"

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

void FontFallback::useInterfaceFonts()
{
    apply();
    if (!QFontDatabase::hasFamily(SubstituteFamily))
        return;
    QFont font = QGuiApplication::font();
    font.setFamily(SubstituteFamily);
    QGuiApplication::setFont(font);
}
