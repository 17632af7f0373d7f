/*
 * Holds one tenant's data in memory: terminal states, table rows for syncing and REST resources. A
 * JSON seed is turned into this state once, and later pushes and REST calls change it in place.
 * Pushed rows go through a single upsert that drops repeats, merges partial rows and stamps the
 * time of change; the query for changed rows later compares against that stamp. Resources are kept
 * apart from the table rows, so a change to one does not show in the other.
 */
#include "emulatortenant.h"

#include "services/syncdb/shared/versionorder.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

// Text that matches none of the three names, including the empty text of a seed entry without a
// state, gives Unknown, the same state that terminalState reports for a uuid it does not hold.
EmulatorTenant::TerminalState stateFromText(const QString &text)
{
    if (text == QLatin1String("registered"))
        return EmulatorTenant::TerminalState::Registered;
    if (text == QLatin1String("disabled"))
        return EmulatorTenant::TerminalState::Disabled;
    if (text == QLatin1String("pending"))
        return EmulatorTenant::TerminalState::Pending;
    return EmulatorTenant::TerminalState::Unknown;
}

} // namespace

EmulatorTenant EmulatorTenant::builtIn()
{
    QFile file(QStringLiteral(":/backoffice-emulator/seed.json"));
    file.open(QIODevice::ReadOnly);
    // The times are moved in the JSON before fromJson loads it, because upsertRow remembers each
    // row's exact values and would otherwise remember the old ones.
    QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    moveTimesToNow(seed);
    return fromJson(seed);
}

// Shifts all times by one common amount, so the gaps between them survive and the newest lands
// five minutes in the past. With times 400 and 1000 and a clock of 10000, the shift is 10000 - 300
// - 1000 = 8700, giving 9100 and 9700.
void EmulatorTenant::moveTimesToNow(QJsonObject &seed)
{
    static const QStringList tables = {QStringLiteral("shift"), QStringLiteral("order"), QStringLiteral("receipt"),
                                       QStringLiteral("receipt_item")};
    static const QStringList fields = {QStringLiteral("created_at"), QStringLiteral("updated_at"),
                                       QStringLiteral("closed_at")};
    QJsonObject all = seed.value(QLatin1String("tables")).toObject();
    qint64 newest = 0;
    for (const QString &table : tables)
        for (const QJsonValue &row : all.value(table).toArray())
            for (const QString &field : fields)
                newest = std::max(newest, row.toObject().value(field).toInteger());
    const qint64 shift = QDateTime::currentSecsSinceEpoch() - 300 - newest;
    for (const QString &table : tables) {
        QJsonArray rows = all.value(table).toArray();
        for (QJsonValueRef value : rows) {
            QJsonObject row = value.toObject();
            // Only numbers are moved: a null or absent time, such as the closed_at of something
            // still open, stays as it is.
            for (const QString &field : fields)
                if (row.value(field).isDouble())
                    row.insert(field, row.value(field).toInteger() + shift);
            // toObject gave a copy, so the changed row has to be written back through the
            // reference; the same holds for the table and the seed below.
            value = row;
        }
        all.insert(table, rows);
    }
    seed.insert(QStringLiteral("tables"), all);
}

EmulatorTenant EmulatorTenant::fromJson(const QJsonObject &seed)
{
    EmulatorTenant tenant;
    tenant.m_domain = seed.value(QLatin1String("domain")).toString();
    tenant.m_point = seed.value(QLatin1String("point")).toObject();
    for (const QJsonValue &terminal : seed.value(QLatin1String("terminals")).toArray()) {
        const QJsonObject object = terminal.toObject();
        const QString uuid = object.value(QLatin1String("uuid")).toString();
        tenant.m_terminals.insert(uuid, stateFromText(object.value(QLatin1String("state")).toString()));
        // The user id is optional; a terminal without one receives the config row unaltered.
        if (object.value(QLatin1String("user_id")).isDouble())
            tenant.m_terminalUserIds.insert(uuid, object.value(QLatin1String("user_id")).toInt());
    }
    const QJsonObject tables = seed.value(QLatin1String("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        // Changed at the first second: a terminal asking for everything after 0 gets them.
        for (const QJsonValue &row : it.value().toArray())
            tenant.upsertRow(it.key(), row.toObject(), 1);
    }
    const QJsonObject resources = seed.value(QLatin1String("resources")).toObject();
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        for (const QJsonValue &object : it.value().toArray())
            tenant.m_resources[it.key()].append(object.toObject());
    }
    return tenant;
}

// A point whose seed has no is_active flag counts as active.
bool EmulatorTenant::isPointActive() const
{
    return m_point.value(QLatin1String("is_active")).toBool(true);
}

void EmulatorTenant::setPointActive(bool active)
{
    m_point.insert(QStringLiteral("is_active"), active);
}

EmulatorTenant::TerminalState EmulatorTenant::terminalState(const QString &uuid) const
{
    return m_terminals.value(uuid, TerminalState::Unknown);
}

void EmulatorTenant::setTerminalState(const QString &uuid, TerminalState state)
{
    m_terminals.insert(uuid, state);
}

// Takes the first of the three fields that is present and not null, as text: {"uuid": null, "id":
// 7} gives "7". A row with none of them gives an empty key.
QString EmulatorTenant::rowKey(const QJsonObject &row)
{
    for (const char *key : {"uuid", "id", "key"}) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value.toVariant().toString();
    }
    return {};
}

// Returns true only when something was stored. The check for repeats covers every version received
// for the key, not just the latest: after A, then B, a second A is ignored. Rows without a key
// share one such set per table, so they are appended unless an identical one came before.
bool EmulatorTenant::upsertRow(const QString &table, const QJsonObject &fields, qint64 now)
{
    const QString key = rowKey(fields);
    // A row received before, value for value, is a repeat of a delivery.
    const QByteArray sent = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    QSet<QByteArray> &seen = m_received[table + QLatin1Char('/') + key];
    if (seen.contains(sent))
        return false;
    seen.insert(sent);
    QList<StoredRow> &rows = m_tables[table];
    if (!key.isEmpty()) {
        QHash<QString, qsizetype> &index = m_rowIndex[table];
        if (const auto found = index.constFind(key); found != index.cend()) {
            StoredRow &stored = rows[*found];
            // Fields missing from the incoming row keep their stored values, and it is this merged
            // row that is compared and stored.
            QJsonObject version = stored.fields;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                version.insert(it.key(), it.value());
            // The order tables keep the later version, as the terminals do.
            if (VersionOrder::applies(table) && !VersionOrder::isLater(table, version, stored.fields))
                return false;
            stored.fields = version;
            stored.changedAt = now;
            return true;
        }
        // The index holds positions in the list, so the size is taken before the append below, and
        // rows must never be removed or reordered without rebuilding it.
        index.insert(key, rows.size());
    }
    rows.append({fields, now});
    return true;
}

// Puts the asking terminal's own user id into the config row whose key is "terminal". Its value is
// JSON held as text, so it is parsed, changed and written back as text. The row is a copy; the
// stored one stays common to all terminals.
QJsonObject EmulatorTenant::terminalConfigRow(QJsonObject row, const QString &terminal) const
{
    if (row.value(QLatin1String("key")).toString() != QLatin1String("terminal") || !m_terminalUserIds.contains(terminal))
        return row;
    QJsonObject config = QJsonDocument::fromJson(row.value(QLatin1String("value")).toString().toUtf8()).object();
    config.insert(QStringLiteral("user_id"), m_terminalUserIds.value(terminal));
    row.insert(QStringLiteral("value"), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
    return row;
}

// An empty table list means all tables, and tables without changes are left out of the result. The
// comparison is strict: seed rows, stamped 1, are returned for 0 but not for 1.
QJsonObject EmulatorTenant::rowsChangedAfter(const QStringList &tables, qint64 updatedAfter,
                                             const QString &terminal) const
{
    QJsonObject result;
    for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
        if (!tables.isEmpty() && !tables.contains(it.key()))
            continue;
        QJsonArray changed;
        for (const StoredRow &row : it.value()) {
            if (row.changedAt > updatedAfter)
                changed.append(it.key() == QLatin1String("config") ? terminalConfigRow(row.fields, terminal)
                                                                   : row.fields);
        }
        if (!changed.isEmpty())
            result.insert(it.key(), changed);
    }
    return result;
}

QList<QJsonObject> EmulatorTenant::rows(const QString &table) const
{
    QList<QJsonObject> result;
    for (const StoredRow &row : m_tables.value(table))
        result.append(row.fields);
    return result;
}

// Lets a REST path name an object by its uuid or by its numeric id in decimal, so "12" finds the
// object with id 12.
bool EmulatorTenant::addresses(const QJsonObject &object, const QString &uuidOrId)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    return object.value(QLatin1String("uuid")).toString() == uuidOrId
           || (id.isDouble() && QString::number(id.toInteger()) == uuidOrId);
}

// Fills in what the caller left out and returns the completed object. A missing or non-numeric id
// becomes one more than the highest in the collection: 8 after 3 and 7, and 1 in an empty one.
QJsonObject EmulatorTenant::createResource(const QString &name, QJsonObject object)
{
    if (object.value(QLatin1String("uuid")).toString().isEmpty())
        object.insert(QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!object.value(QLatin1String("id")).isDouble()) {
        qint64 next = 1;
        for (const QJsonObject &stored : m_resources.value(name))
            next = std::max(next, stored.value(QLatin1String("id")).toInteger() + 1);
        object.insert(QStringLiteral("id"), next);
    }
    m_resources[name].append(object);
    return object;
}

// Changes the first match only and returns it whole, or an empty object when nothing matches. The
// merge is one level deep: a nested object or array is replaced entirely, and a null is stored as
// null.
QJsonObject EmulatorTenant::patchResource(const QString &name, const QString &uuid, const QJsonObject &changes)
{
    for (QJsonObject &object : m_resources[name]) {
        if (addresses(object, uuid)) {
            for (auto it = changes.begin(); it != changes.end(); ++it)
                object.insert(it.key(), it.value());
            return object;
        }
    }
    return {};
}

// Removes every object that matches, and returns false when there was none.
bool EmulatorTenant::deleteResource(const QString &name, const QString &uuid)
{
    QList<QJsonObject> &objects = m_resources[name];
    const auto removed = objects.removeIf(
        [&uuid](const QJsonObject &object) { return addresses(object, uuid); });
    return removed > 0;
}
