/*
 * Puts two versions of a record in order, so that the same pair gives the same winner whichever is
 * passed first. The comparison goes from update time to order status to the text of the content
 * columns, and stops at the first difference. Those columns come from the entity classes through a
 * hash built on first use. The journal body is filled from the same columns, so a journalled
 * change carries what a later comparison reads.
 */
#include "versionorder.h"

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "services/syncdb/shared/synctables.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace VersionOrder {

namespace {

const QLatin1String UpdatedAt("updated_at");

// Every column of the record but its update time, in name order: each field
// the record stores, whatever its form (a money field keeps its 0, a key's 0
// is no value).
QStringList contentOf(const SyncEntityV2 &entity)
{
    QStringList columns = entity.columns();
    columns.removeAll(UpdatedAt);
    columns.removeDuplicates();
    // The first differing column decides a comparison, so a fixed order is needed for a fixed
    // winner.
    columns.sort();
    return columns;
}

// Keyed by each entity's own tableName(). A versioned table not added here would get only its
// update time added to a journal body, and would be compared by whatever keys the rows carry.
const QHash<QString, QStringList> &contentByTable()
{
    static const QHash<QString, QStringList> tables = [] {
        QHash<QString, QStringList> built;
        const auto add = [&built](const auto &entity) { built.insert(entity.tableName(), contentOf(entity)); };
        add(Client());
        add(Keg());
        add(KegAction());
        add(Order());
        add(Receipt());
        add(ReceiptItem());
        add(ReceiptItemRecipeChange());
        add(ReceiptItemStatusAt());
        add(ReceiptPayment());
        return built;
    }();
    return tables;
}

// Takes the time as text or as a number. Null, missing or unparsable values give 0, so such a row
// counts as older than one with a positive time.
qint64 stamp(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toLongLong();
    return qint64(value.toDouble());
}

// Reduces the 64-bit difference before it becomes an int; a plain narrowing could lose it, as
// 4294967296 would turn into 0.
int sign(qint64 difference)
{
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

} // namespace

bool applies(const QString &table)
{
    return SyncTables::has(table, SyncTables::Versioned);
}

// Statuses that share a rank, such as "given" and "closed" at 5, are left to the content columns
// to decide. An unlisted status ranks 0, below "production".
int orderStatusRank(const QString &status)
{
    static const QHash<QString, int> ranks{
        {QStringLiteral("production"), 1}, {QStringLiteral("preparation"), 2}, {QStringLiteral("produced"), 3},
        {QStringLiteral("packaged"), 4},   {QStringLiteral("to_client"), 4},   {QStringLiteral("given"), 5},
        {QStringLiteral("closed"), 5},
    };
    return ranks.value(status, 0);
}

const QStringList &contentColumns(const QString &table)
{
    static const QStringList none;
    const auto found = contentByTable().constFind(table);
    return found == contentByTable().cend() ? none : found.value();
}

// Brings different forms of one value to the same text: true, 1 and "1" all give "1", while false,
// 0, "0", null and a missing value all give empty text.
QString canonical(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The bound lies just below the largest qint64, so the cast cannot overflow.
        if (std::trunc(number) == number && std::abs(number) < 9.2e18)
            return number == 0 ? QString() : QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        return text == QLatin1String("0") ? QString() : text;
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// Values from `whole` win over those in `changed`, whose other keys stay. A column `whole` lacks
// is dropped from the body, since inserting an undefined value removes the key.
QJsonObject journalBody(const QString &table, const QJsonObject &whole, const QJsonObject &changed)
{
    if (!applies(table))
        return changed;
    QJsonObject body = changed;
    for (const QString &column : contentColumns(table))
        body.insert(column, whole.value(column));
    body.insert(UpdatedAt, whole.value(UpdatedAt));
    return body;
}

// Negative when `a` is the earlier version, positive when it is the later, 0 when they are equal.
// Two orders of the same time with "produced" (3) and "given" (5) give -1.
int compare(const QString &table, const QJsonObject &a, const QJsonObject &b)
{
    if (const int time = sign(stamp(a.value(UpdatedAt)) - stamp(b.value(UpdatedAt))))
        return time;
    if (table == QLatin1String("order")) {
        const QLatin1String status("status");
        if (const int rank = orderStatusRank(a.value(status).toString()) - orderStatusRank(b.value(status).toString()))
            return rank < 0 ? -1 : 1;
    }
    QStringList columns = contentColumns(table);
    if (columns.isEmpty()) {
        // A table without a record class here: every column either row carries.
        columns = a.keys() + b.keys();
        columns.removeAll(UpdatedAt);
        columns.sort();
        columns.removeDuplicates();
    }
    for (const QString &column : std::as_const(columns)) {
        // Compared as text, so "10" comes before "9": the result need only be the same everywhere,
        // not numeric. Empty text sorts first, so a row holding a value beats one without it.
        if (const int content = canonical(a.value(column)).compare(canonical(b.value(column))))
            return content < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace VersionOrder
