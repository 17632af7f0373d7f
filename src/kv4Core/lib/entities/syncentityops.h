#pragma once

#include "entitywalk.h"
#include "sqlliteral.h"

#include <QJsonValue>
#include <QMetaProperty>
#include <QSqlQuery>
#include <QSqlRecord>

#include <type_traits>

// The operations SyncEntityV2 and SyncEntityV3 share; they differ only in the
// type of their timestamps (Unix seconds or text).
template <typename Base>
struct SyncEntityOps
{
    using Stamp = std::remove_cv_t<decltype(Base::created_at)>;
    static constexpr bool textStamps = std::is_same_v<Stamp, QString>;

    static const char *const *baseNames()
    {
        static const char *const names[] = {"uuid", "created_at", "updated_at"};
        return names;
    }

    // The place of a base field among baseNames.
    static int baseField(const char *name)
    {
        if (qstrcmp(name, "uuid") == 0)
            return 0;
        return qstrcmp(name, "created_at") == 0 ? 1 : 2;
    }

    // The index of the entity's own property of a base field, -1 when the base member holds it.
    static int baseProperty(const Base &e, int field) { return EntityWalk::baseProperty(e.entityMeta(), field); }

    // A base field, read from the entity's own property when it declares one.
    static QVariant read(const Base &e, const char *name)
    {
        const int field = baseField(name);
        const int index = baseProperty(e, field);
        if (index >= 0)
            return e.entityMeta()->property(index).readOnGadget(e.gadgetAddress());
        if (field == 0)
            return e.uuid;
        return QVariant::fromValue(field == 1 ? e.created_at : e.updated_at);
    }

    static void write(Base &e, const char *name, const QVariant &value)
    {
        const int field = baseField(name);
        const int index = baseProperty(e, field);
        if (index >= 0) {
            const QMetaProperty property = e.entityMeta()->property(index);
            QVariant converted = value;
            if (converted.convert(property.metaType()))
                property.writeOnGadget(const_cast<void *>(e.gadgetAddress()), converted);
        } else if (field == 0) {
            e.uuid = value.toString();
        } else {
            Stamp &stamp = field == 1 ? e.created_at : e.updated_at;
            stamp = value.value<Stamp>();
        }
    }

    // The uuid, from the base member straight when the entity declares no property of it.
    static QString uuid(const Base &e) { return baseProperty(e, 0) < 0 ? e.uuid : read(e, "uuid").toString(); }

    static Stamp stamp(const Base &e, const char *name)
    {
        const int field = baseField(name);
        if (baseProperty(e, field) < 0)
            return field == 1 ? e.created_at : e.updated_at;
        return read(e, name).template value<Stamp>();
    }

    static QStringList columns(const Base &e)
    {
        QStringList names = EntityWalk::propertyNames(e.entityMeta());
        for (int i = 0; i < 3; ++i)
            names << QLatin1String(baseNames()[i]);
        return names;
    }

    // The base fields as bound values: never NULL; an empty uuid is ''.
    static QVariantList bindValues(const Base &e)
    {
        QVariantList values = EntityWalk::bindValues(e.entityMeta(), e.gadgetAddress());
        const QString id = uuid(e);
        values << (id.isNull() ? QStringLiteral("") : id);
        for (const char *name : {"created_at", "updated_at"}) {
            if constexpr (textStamps) {
                const QString text = stamp(e, name);
                values << (text.isNull() ? QStringLiteral("") : text);
            } else {
                values << QVariant::fromValue(stamp(e, name));
            }
        }
        return values;
    }

    static QJsonObject json(const Base &e, bool changedOnly)
    {
        QJsonObject json =
            EntityWalk::toJson(e.entityMeta(), e.gadgetAddress(), changedOnly, e.changedMask);
        json.insert(QStringLiteral("uuid"), uuid(e));
        for (const char *name : {"created_at", "updated_at"})
            json.insert(QLatin1String(name), QJsonValue(stamp(e, name)));
        return json;
    }

    // Column positions of the properties, then of "uuid", "created_at" and "updated_at".
    static QList<int> rowColumns(const Base &e, const QSqlRecord &record)
    {
        QList<int> columns = EntityWalk::rowColumns(e.entityMeta(), record);
        for (int i = 0; i < 3; ++i)
            columns << record.indexOf(QLatin1String(baseNames()[i]));
        return columns;
    }

    // `row` is a QSqlQuery or a SqliteStatement standing on a row.
    template <typename Row>
    static void fromSqlRow(Base &e, const Row &query, const QList<int> &columns)
    {
        EntityWalk::readRow(e.entityMeta(), const_cast<void *>(e.gadgetAddress()), query, columns);
        const qsizetype base = columns.size() - 3;
        for (int i = 0; i < 3 && base >= 0; ++i) {
            const int column = columns.at(base + i);
            if (column < 0)
                continue;
            const QVariant value = query.value(column);
            write(e, baseNames()[i], i == 0 || textStamps ? QVariant(value.toString())
                                                          : QVariant(value.toLongLong()));
        }
    }

    static void fromSqlQuery(Base &e, QSqlQuery &query) { fromSqlRow(e, query, rowColumns(e, query.record())); }

    static void fromJson(Base &e, const QJsonObject &json)
    {
        EntityWalk::readJson(e.entityMeta(), const_cast<void *>(e.gadgetAddress()), json);
        for (int i = 0; i < 3; ++i) {
            const auto it = json.constFind(QLatin1String(baseNames()[i]));
            if (it == json.constEnd())
                continue;
            if (i == 0 || textStamps)
                write(e, baseNames()[i], it->isString() ? it->toString() : QString(""));
            else
                write(e, baseNames()[i], QVariant(it->toInteger(0)));
        }
    }
};
