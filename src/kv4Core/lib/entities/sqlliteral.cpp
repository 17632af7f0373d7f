/*
 * Turns bound values into SQL text: tuple() renders each value in list order and render() quotes
 * only strings, passing them through escape().
 */
#include "sqlliteral.h"

#include <QStringList>

namespace SqlLiteral {

QString escape(const QString &text)
{
    // QString::replace() edits in place, so it works on a copy: O'Neil becomes O''Neil.
    QString copy = text;
    return copy.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString render(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QString:
        return QLatin1Char('\'') + escape(value.toString()) + QLatin1Char('\'');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QString tuple(const QVariantList &values, const QString &separator)
{
    QStringList parts;
    parts.reserve(values.size());
    // For example 5, "a" and an invalid value with separator "," give (5,'a',NULL).
    for (const QVariant &value : values)
        parts << render(value);
    return QLatin1Char('(') + parts.join(separator) + QLatin1Char(')');
}

} // namespace SqlLiteral
