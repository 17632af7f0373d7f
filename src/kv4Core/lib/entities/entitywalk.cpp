#include "entitywalk.h"

#include "shared/asyncsqlquery/sqlitestatement.h"

#include <QJsonValue>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace EntityWalk {

namespace {

bool isInteger(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::LongLong;
}

// A property with what the walk asks of it worked out once.
struct Field
{
    QMetaProperty property;
    QMetaType type;
    int typeId;
    bool stored;
    QLatin1String name;
};

// What the walk knows of an entity type: its properties in index order and
// the index of the property that declares each base field ("uuid",
// "created_at", "updated_at"; -1 where the base member holds it).
struct Shape
{
    QList<Field> fields;
    int base[3];
};

// The shape of an entity type, worked out on its first walk; each thread
// keeps the type it walked last at hand.
const Shape &shapeOf(const QMetaObject *meta)
{
    thread_local const QMetaObject *lastMeta = nullptr;
    thread_local const Shape *lastShape = nullptr;
    if (meta == lastMeta)
        return *lastShape;
    static QMutex mutex;
    // Kept to the very end of the process: a walk in a late destructor still finds it.
    static auto *known = new std::unordered_map<const QMetaObject *, std::unique_ptr<const Shape>>;
    QMutexLocker lock(&mutex);
    std::unique_ptr<const Shape> &shape = (*known)[meta];
    if (!shape) {
        auto made = std::make_unique<Shape>();
        made->fields.reserve(meta->propertyCount() - meta->propertyOffset());
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            made->fields << Field{property, property.metaType(), property.typeId(), property.isStored(),
                                  QLatin1String(property.name())};
        }
        const char *const names[] = {"uuid", "created_at", "updated_at"};
        for (int n = 0; n < 3; ++n)
            made->base[n] = meta->indexOfProperty(names[n]);
        shape = std::move(made);
    }
    lastMeta = meta;
    lastShape = shape.get();
    return *lastShape;
}

const QList<Field> &fieldsOf(const QMetaObject *meta)
{
    return shapeOf(meta).fields;
}

QVariant bindValue(const Field &field, const QVariant &value)
{
    const int type = field.typeId;
    if (type == QMetaType::QString) {
        // A text never set (null) is NULL; an empty text is stored as given, so
        // a required text column takes "" like any other text.
        const QString text = value.toString();
        return text.isNull() ? QVariant() : QVariant(text);
    }
    if (isInteger(type)) {
        const qint64 number = value.toLongLong();
        if (number == 0 && field.stored)
            return {};
        return QVariant(number);
    }
    if (type == QMetaType::Bool)
        return QVariant(value.toBool() ? 1 : 0);
    return value;
}

QJsonValue jsonValue(const QMetaProperty &property, const QVariant &value)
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
        // A 64-bit property (a time, a client's spending) keeps every bit in
        // the changed form too: narrowed, its value would wrap.
        return QJsonValue(number);
    }
    if (type == QMetaType::Bool)
        return QJsonValue(value.toBool());
    if (type == QMetaType::Double)
        return QJsonValue(value.toDouble());
    return QJsonValue::fromVariant(value);
}

void writeConverted(const Field &field, void *gadget, QVariant value)
{
    if (!value.isValid() || value.isNull())
        return;
    if (value.metaType() != field.type && !value.convert(field.type))
        return;
    // A member property is assigned only a value that differs from the held one,
    // and an empty text equals a null one: step over a placeholder so that an
    // empty text read from a row or JSON replaces a null one and binds as "".
    if (field.typeId == QMetaType::QString && value.toString().isEmpty()
        && field.property.readOnGadget(gadget).toString().isNull())
        field.property.writeOnGadget(gadget, QString(QLatin1Char(' ')));
    field.property.writeOnGadget(gadget, value);
}

template <typename Row>
void readColumns(const QMetaObject *meta, void *gadget, const Row &row, const QList<int> &columns)
{
    const QList<Field> &fields = fieldsOf(meta);
    const qsizetype count = std::min(fields.size(), columns.size());
    for (qsizetype n = 0; n < count; ++n) {
        if (columns.at(n) >= 0)
            writeConverted(fields.at(n), gadget, row.value(columns.at(n)));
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
    const QList<Field> &fields = fieldsOf(meta);
    QVariantList values;
    values.reserve(fields.size() + 3);
    for (const Field &field : fields)
        values << bindValue(field, field.property.readOnGadget(gadget));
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
                    jsonValue(property, property.readOnGadget(gadget)));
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
    for (const Field &field : fieldsOf(meta)) {
        const auto it = json.constFind(field.name);
        if (it == json.constEnd())
            continue;
        // Read in place: a text is taken out once, with no JSON value made of it.
        const QJsonValueConstRef value = it.value();
        if (value.isNull() || value.isUndefined() || value.isArray() || value.isObject())
            continue;
        if (isInteger(field.typeId) && value.isDouble()) {
            constexpr qint64 notIntegral = std::numeric_limits<qint64>::min();
            const qint64 number = value.toInteger(notIntegral);
            if (number != notIntegral)
                writeConverted(field, gadget, QVariant(number));
            continue;
        }
        writeConverted(field, gadget, value.isString() ? QVariant(value.toString()) : value.toVariant());
    }
}

int baseProperty(const QMetaObject *meta, int field)
{
    return shapeOf(meta).base[field];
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
