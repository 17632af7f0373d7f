/*
 * Turns an updater error code into text for the user, translated at each call, so it follows the
 * translators installed at that moment.
 */
#include "updaterexception.h"

#include <QCoreApplication>

QString UpdaterException::text() const
{
    switch (m_code) {
    case DamagedArchives: return QCoreApplication::translate("UpdaterException", "Архивные материалы повреждены");
    case NoConnection: return QCoreApplication::translate("UpdaterException", "Отсутствует подключение к интернету");
    case CannotWrite: return QCoreApplication::translate("UpdaterException", "Невозможно записать файл");
    default: return QCoreApplication::translate("UpdaterException", "Неизвестная ошибка");
    }
}

QString UpdaterException::description() const
{
    // Only a missing connection comes with advice; other codes give an empty string.
    if (m_code == NoConnection)
        return QCoreApplication::translate("UpdaterException", "Проверте подкоючение к интернету");
    return {};
}
