#include "kvexception.h"

#include <QCoreApplication>

QString KVException::text() const
{
    switch (m_code) {
    case 0: return QCoreApplication::translate("KVException", "Не удалось найти строку");
    case 1: return QCoreApplication::translate("KVException", "Смена открыта больше чем 24 часа");
    case 3: return QCoreApplication::translate("KVException", "ККТ не выбран");
    case 4: return QCoreApplication::translate("KVException", "Ошибка ККТ");
    default: return QCoreApplication::translate("KVException", "Неизвестная бизнес ошибка");
    }
}
