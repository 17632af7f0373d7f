#pragma once

#include "baseentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariantList>

// A replicated record whose conversions each subclass writes by hand, with the
// value operations below.
class SyncEntity : public BaseEntity
{
public:
    QString uuid;

    virtual QStringList columns() const = 0;
    // The values of `columns`, in order, for binding; an invalid QVariant is NULL.
    virtual QVariantList bindValues() const = 0;
    // The same values as one literal tuple "(a, b, ...)", for reading and logs.
    virtual QString sqlValues() const;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject &json) = 0;

    static QString escapeSql(const QString &text);
    static QJsonValue jsonValue(const QString &text);
    static QJsonValue jsonValue(qint64 value);
    // Bound forms: NULL for an empty text or a zero.
    static QVariant bindValue(const QString &text);
    static QVariant bindValue(qint64 value);
    // Always a text, '' when empty (never NULL).
    static QVariant textValue(const QString &text);
};
