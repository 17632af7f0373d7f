#include "storedvalues.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace {

// What a field holds.
enum class Field : char { Other, Int, Int64, Number, Flag };

Field fieldOf(const QMetaObject &meta, const QString &column)
{
    const int index = meta.indexOfProperty(column.toLatin1().constData());
    // The base's times are no property of the entity, and 64-bit all the same.
    if (index < meta.propertyOffset())
        return column == QLatin1String("created_at") || column == QLatin1String("updated_at") ? Field::Int64
                                                                                                  : Field::Other;
    switch (meta.property(index).metaType().id()) {
    case QMetaType::Int: return Field::Int;
    case QMetaType::LongLong: return Field::Int64;
    case QMetaType::Double: return Field::Number;
    case QMetaType::Bool: return Field::Flag;
    default: return Field::Other;
    }
}

bool withinInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Whether a whole number reads back into the field as it is.
bool wholeFits(Field field, qint64 value)
{
    switch (field) {
    case Field::Int: return withinInt(value);
    case Field::Flag: return value == 0 || value == 1;
    default: return true;
    }
}

bool fits(Field field, const QVariant &value)
{
    if (field == Field::Other || value.isNull())
        return true;
    if (value.typeId() == QMetaType::LongLong)
        return wholeFits(field, value.toLongLong());
    if (value.typeId() != QMetaType::Double)
        return false; // a text or a blob where a number belongs
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return false;
    if (field == Field::Number)
        return true;
    // A whole number kept as a real reads back as it is; a fraction does not.
    if (std::trunc(number) != number || std::abs(number) >= 0x1p63)
        return false;
    return wholeFits(field, qint64(number));
}

} // namespace

StoredValues::RowCheck::RowCheck(const QMetaObject &meta, const QSqlRecord &columns) : m_columns(columns)
{
    for (int i = 0; i < columns.count(); ++i)
        m_fields << char(fieldOf(meta, columns.fieldName(i)));
}

QString StoredValues::RowCheck::unfit(const SqliteStatement &row) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // A text or any other field holds what it is given: not read.
        if (Field(m_fields.at(i)) == Field::Other)
            continue;
        const QVariant value = row.value(i);
        if (!fits(Field(m_fields.at(i)), value))
            return QStringLiteral("%1=%2").arg(m_columns.fieldName(i), value.toString().left(40));
    }
    return {};
}

QString StoredValues::unfit(const QMetaObject &meta, const QString &select, const QVariantList &binds)
{
    SqliteStatement rows(select, false);
    rows.exec(binds);
    if (!rows.atRow())
        return {};
    const RowCheck check(meta, rows.record());
    for (; rows.atRow(); rows.next()) {
        if (const QString unfit = check.unfit(rows); !unfit.isEmpty())
            return unfit;
    }
    return {};
}
