#include "entitywalk.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

#include <QJsonValue>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace EntityWalk {

namespace {

bool isInteger(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong;
}

QVariant bindValue(const QMetaProperty &property, const QVariant &value)
{
    const int type = property.typeId();
    if (type == QMetaType::QString) {
        // A text never set (null) is NULL; an empty text is stored as given, so
        // a required text column takes "" like any other text.
        const QString text = value.toString();
        return text.isNull() ? QVariant() : QVariant(text);
    }
    if (isInteger(type)) {
        const qint64 number = value.toLongLong();
        if (number == 0 && property.isStored())
            return {};
        return QVariant(number);
    }
    if (type == QMetaType::Bool)
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

QJsonValue jsonValue(const QMetaProperty &property, const QVariant &value, bool narrow)
{
    const int type = property.typeId();
    if (type == QMetaType::QString) {
        const QString text = value.toString();
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    }
    if (isInteger(type)) {
        const qint64 number = value.toLongLong();
        if (number == 0 && property.isStored())
            return QJsonValue(QJsonValue::Null);
        return narrow ? QJsonValue(int(number)) : QJsonValue(number);
    }
    if (type == QMetaType::Bool)
        return QJsonValue(value.toBool());
    if (type == QMetaType::Double)
        return QJsonValue(value.toDouble());
    return QJsonValue::fromVariant(value);
}

void writeConverted(const QMetaProperty &property, void *gadget, QVariant value)
{
    if (!value.isValid() || value.isNull())
        return;
    if (value.metaType() != property.metaType() && !value.convert(property.metaType()))
        return;
    // A member property is assigned only a value that differs from the held one,
    // and an empty text equals a null one: step over a placeholder so that an
    // empty text read from a row or JSON replaces a null one and binds as "".
    if (property.typeId() == QMetaType::QString && value.toString().isEmpty()
        && property.readOnGadget(gadget).toString().isNull())
        property.writeOnGadget(gadget, QString(QLatin1Char(' ')));
    property.writeOnGadget(gadget, value);
}

template <typename Row>
void readColumns(const QMetaObject *meta, void *gadget, const Row &row, const QList<int> &columns)
{
    const int offset = meta->propertyOffset();
    const int count = std::min<int>(meta->propertyCount() - offset, columns.size());
    for (int n = 0; n < count; ++n) {
        if (columns.at(n) >= 0)
            writeConverted(meta->property(offset + n), gadget, row.value(columns.at(n)));
    }
}

} // namespace

QStringList propertyNames(const QMetaObject *meta)
{
    QStringList names;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    return names;
}

QVariantList bindValues(const QMetaObject *meta, const void *gadget)
{
    QVariantList values;
    values.reserve(meta->propertyCount() - meta->propertyOffset() + 3);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        values << bindValue(property, property.readOnGadget(gadget));
    }
    return values;
}

QJsonObject toJson(const QMetaObject *meta, const void *gadget, bool changedOnly, quint64 mask)
{
    QJsonObject json;
    const int offset = meta->propertyOffset();
    for (int i = offset; i < meta->propertyCount(); ++i) {
        if (changedOnly && !(mask & (quint64(1) << ((i - offset) % 64))))
            continue;
        const QMetaProperty property = meta->property(i);
        json.insert(QLatin1String(property.name()),
                    jsonValue(property, property.readOnGadget(gadget), changedOnly));
    }
    return json;
}

void readRow(const QMetaObject *meta, void *gadget, const QSqlQuery &query)
{
    readRow(meta, gadget, query, rowColumns(meta, query.record()));
}

QList<int> rowColumns(const QMetaObject *meta, const QSqlRecord &record)
{
    QList<int> columns;
    columns.reserve(meta->propertyCount() - meta->propertyOffset());
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        columns << record.indexOf(QLatin1String(meta->property(i).name()));
    return columns;
}

void readRow(const QMetaObject *meta, void *gadget, const QSqlQuery &query, const QList<int> &columns)
{
    readColumns(meta, gadget, query, columns);
}

void readRow(const QMetaObject *meta, void *gadget, const SqliteStatement &row, const QList<int> &columns)
{
    readColumns(meta, gadget, row, columns);
}

void readJson(const QMetaObject *meta, void *gadget, const QJsonObject &json)
{
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const auto it = json.constFind(QLatin1String(property.name()));
        if (it == json.constEnd())
            continue;
        // Read in place: a text is taken out once, with no JSON value made of it.
        const QJsonValueConstRef value = it.value();
        if (value.isNull() || value.isUndefined() || value.isArray() || value.isObject())
            continue;
        if (isInteger(property.typeId()) && value.isDouble()) {
            constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
            const qint64 number = value.toInteger(notIntegral);
            if (number != notIntegral)
                writeConverted(property, gadget, QVariant(number));
            continue;
        }
        writeConverted(property, gadget, value.isString() ? QVariant(value.toString()) : value.toVariant());
    }
}

int changeBit(const QMetaObject *meta, const char *property)
{
    const int index = meta->indexOfProperty(property);
    if (index < 0)
        return -1;
    return (index - meta->propertyOffset()) % 64;
}

quint64 allChangedMask(const QMetaObject *meta)
{
    const int count = meta->propertyCount() - meta->propertyOffset();
    return (quint64(1) << (count % 64)) - 1;
}

} // namespace EntityWalk
