/*
 * Small entities for exercising the sync bases, and the SQL that creates their tables. Each class
 * passes itself to its base template and exposes its fields as gadget properties, so they can be
 * reached by name through the meta-object. The setters assign a field and report its name with
 * `markChanged`, while a direct assignment reports nothing. Property names, table names and the
 * columns in `probeSchema` have to stay in step.
 */
#pragma once

#include "entities/syncentityv2.h"
#include "entities/syncentityv3.h"

#include <QStringList>

// Test entities over the generic bases, with the tables they are written to.

// Twenty columns of every property type: 17 properties, then the base fields.
class ProbeV2 : public SyncEntityV2Of<ProbeV2>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(int guests MEMBER guests STORED false)
    Q_PROPERTY(qlonglong amount MEMBER amount)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at)
    Q_PROPERTY(bool is_paid MEMBER is_paid)
    Q_PROPERTY(bool is_open MEMBER is_open STORED false)
    Q_PROPERTY(double weight MEMBER weight)
    Q_PROPERTY(double ratio MEMBER ratio)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
    Q_PROPERTY(QString required MEMBER required)
public:
    int id = 0;
    QString name;
    QString comment;
    int count = 0;
    // Declared STORED false, like `is_open`, which clears `isStored()` on the meta-property; the
    // table has a column for both all the same.
    int guests = 0;
    qlonglong amount = 0;
    qlonglong closed_at = 0;
    bool is_paid = false;
    bool is_open = false;
    double weight = 0;
    double ratio = 0;
    QString status;
    int number = 0;
    QString shift_uuid;
    int created_by = 0;
    qlonglong deleted_at = 0;
    // Starts non-empty because its column is NOT NULL and has no default in the table.
    QString required = QStringLiteral("r");

    // Has to match the name in the CREATE TABLE statement below.
    QString tableName() const override { return QStringLiteral("probe"); }

    // Marks the field even when the value is the same as before; the string must be the property's
    // exact name.
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setCount(int value) { count = value; markChanged("count"); }
    void setAmount(qlonglong value) { amount = value; markChanged("amount"); }
    void setStatus(const QString &value) { status = value; markChanged("status"); }
};

// Text timestamps.
class ProbeV3 : public SyncEntityV3Of<ProbeV3>
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int qty MEMBER qty)
    Q_PROPERTY(bool flag MEMBER flag)
public:
    QString title;
    int qty = 0;
    bool flag = false;

    QString tableName() const override { return QStringLiteral("probe_v3"); }
    // The one setter here: `qty` and `flag` can only be assigned directly, which marks nothing.
    void setTitle(const QString &value) { title = value; markChanged("title"); }
};

// Declares its own `uuid` and `created_at`, which take the place of the base fields.
class OwnKeysProbe : public SyncEntityV2Of<OwnKeysProbe>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(qlonglong created_at MEMBER created_at)
    Q_PROPERTY(QString label MEMBER label)
public:
    // A member declared here hides an inherited one of the same name, so access through this class
    // reaches this field, while access through a base reference does not.
    QString uuid;
    qlonglong created_at = 0;
    QString label;

    QString tableName() const override { return QStringLiteral("own_keys"); }
};

// The tables of the probes, keyed by uuid ON CONFLICT REPLACE. `probe` has a
// column the entity does not name (`note`, default 'dflt') and a NOT NULL
// column (`required`).
inline QStringList probeSchema()
{
    // REPLACE deletes the old row before inserting the new one, so columns left out of the INSERT
    // fall back to their defaults. If row "u1" has note 'x' and "u1" is inserted again without
    // `note`, it ends up with 'dflt'. There is no IF NOT EXISTS, so the statements need a database
    // without these tables.
    return {
        QStringLiteral("CREATE TABLE probe (id INTEGER, name TEXT, comment TEXT, count INTEGER, guests INTEGER, "
                       "amount INTEGER, closed_at INTEGER, is_paid INTEGER DEFAULT 0, is_open INTEGER DEFAULT 0, "
                       "weight NUMERIC, ratio NUMERIC, status TEXT, number INTEGER, shift_uuid TEXT, "
                       "created_by INTEGER, deleted_at INTEGER, required TEXT NOT NULL, uuid TEXT NOT NULL, "
                       "created_at INTEGER, updated_at INTEGER, note TEXT DEFAULT 'dflt', "
                       "UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)"),
        QStringLiteral("CREATE TABLE probe_v3 (title TEXT, qty INTEGER, flag INTEGER, uuid TEXT NOT NULL, "
                       "created_at TEXT, updated_at TEXT, UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)"),
        QStringLiteral("CREATE TABLE own_keys (uuid TEXT NOT NULL, created_at INTEGER, label TEXT, "
                       "updated_at INTEGER, UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)"),
    };
}
