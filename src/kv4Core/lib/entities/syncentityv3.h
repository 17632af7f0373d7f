#pragma once

#include "baseentity.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>

class QSqlRecord;

// A replicated record whose conversions follow one generic rule driven by its
// gadget properties (see EntityWalk), with a change mask and text timestamps.
// Entities derive from SyncEntityV3Of<Entity>, declare Q_GADGET and their
// fields as MEMBER properties, and mark fields through setters (markChanged).
class SyncEntityV3 : public BaseEntity
{
    Q_GADGET
public:
    quint64 changedMask = 0;
    QString uuid;
    QString created_at;
    QString updated_at;

    bool isValid() const override { return !uuidValue().isEmpty(); }
    void fromSqlQuery(QSqlQuery &query) override;
    // Where this entity's fields sit in rows of the record's shape: worked out
    // once for a statement, then handed to fromSqlRow for each of its rows.
    QList<int> rowColumns(const QSqlRecord &record) const;
    // Fills the entity from the row the query is on, as fromSqlQuery does.
    void fromSqlRow(const QSqlQuery &query, const QList<int> &columns);

    // Property names in index order, then "uuid", "created_at", "updated_at".
    virtual QStringList columns() const;
    // The values of `columns` for binding; an invalid QVariant is NULL.
    virtual QVariantList bindValues() const;
    // The same values as one literal tuple "(a,b,...)".
    virtual QString sqlValues() const;
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &json);
    // The marked properties plus "uuid", "created_at" and "updated_at".
    virtual QJsonObject changedJson() const;

    void markAllChanged();
    // Base fields: these setters mark nothing.
    void setUuid(const QString &value) { writeBase("uuid", value); }
    void setCreatedAt(const QString &value) { writeBase("created_at", value); }
    void setUpdatedAt(const QString &value) { writeBase("updated_at", value); }

    // The entity's uuid and timestamps, from its own property where it declares one.
    QString uuidValue() const;
    QString createdAtValue() const;
    QString updatedAtValue() const;

    // The concrete entity's meta-object and address, for the generic walk.
    virtual const QMetaObject *entityMeta() const = 0;
    virtual const void *gadgetAddress() const = 0;

protected:
    // Sets the bit of the named property; names the entity lacks mark nothing.
    void markChanged(const char *property);

private:
    template <typename> friend struct SyncEntityOps;
    void writeBase(const char *name, const QVariant &value);
};

template <typename Entity>
class SyncEntityV3Of : public SyncEntityV3
{
protected:
public:
    const QMetaObject *entityMeta() const override { return &Entity::staticMetaObject; }
    const void *gadgetAddress() const override { return static_cast<const Entity *>(this); }
};
