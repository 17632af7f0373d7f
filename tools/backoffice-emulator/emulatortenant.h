#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The one tenant the emulator serves: its domain, its sales point, the
// terminals known to it, the replicated tables (users with their PINs, halls,
// orders with their receipts and items, ...) and the REST resources. Kept in
// memory; loaded from a seed document.
class EmulatorTenant
{
public:
    enum class TerminalState { Unknown, Pending, Registered, Disabled };

    // The seed shipped with the emulator.
    static EmulatorTenant builtIn();
    // A seed document: {"domain", "point", "terminals", "tables", "resources"}.
    static EmulatorTenant fromJson(const QJsonObject &seed);
    // A seed's shift and orders are written with fixed times; moves them
    // together so that the newest of them lies five minutes back, and the
    // board shows the ages a running shift has.
    static void moveTimesToNow(QJsonObject &seed);

    QString domain() const { return m_domain; }
    QJsonObject point() const { return m_point; }
    bool isPointActive() const;
    void setPointActive(bool active);

    TerminalState terminalState(const QString &uuid) const;
    void setTerminalState(const QString &uuid, TerminalState state);
    QStringList terminals() const { return m_terminals.keys(); }

    // Writes one row a terminal sent; keyed by "uuid", else "id", else "key".
    // A row received before with the same values is a repeat: nothing is
    // stored and false is returned. A row of an order table that is no later
    // version than the stored one changes nothing either (false).
    bool upsertRow(const QString &table, const QJsonObject &fields, qint64 now);
    // Rows of the named tables (all tables when empty) changed after the
    // instant, as the terminal gets them: its "terminal" configuration
    // document carries its own user id when the seed gives it one.
    QJsonObject rowsChangedAfter(const QStringList &tables, qint64 updatedAfter, const QString &terminal = {}) const;
    // The terminal's user id from the seed ("user_id" of its entry), or -1.
    int terminalUserId(const QString &uuid) const { return m_terminalUserIds.value(uuid, -1); }
    QList<QJsonObject> rows(const QString &table) const;

    // REST resources by their path under /v1 (without query), e.g. "warehouse/writeoffs".
    QList<QJsonObject> resource(const QString &name) const { return m_resources.value(name); }
    QStringList resourceNames() const { return m_resources.keys(); }
    QJsonObject createResource(const QString &name, QJsonObject object);
    // Objects are addressed by their "uuid" or by their integer "id"; a new
    // object gets both when it has neither.
    // Empty when there is no object of that uuid or id.
    QJsonObject patchResource(const QString &name, const QString &uuid, const QJsonObject &changes);
    bool deleteResource(const QString &name, const QString &uuid);

private:
    struct StoredRow
    {
        QJsonObject fields;
        qint64 changedAt = 0; // the emulator's own clock; seed rows count as 1
    };

    static QString rowKey(const QJsonObject &row);
    QJsonObject terminalConfigRow(QJsonObject row, const QString &terminal) const;
    static bool addresses(const QJsonObject &object, const QString &uuidOrId);

    QString m_domain;
    QJsonObject m_point;
    QHash<QString, TerminalState> m_terminals;
    QHash<QString, int> m_terminalUserIds;
    QMap<QString, QList<StoredRow>> m_tables;
    // The position in m_tables of each keyed row, by table and key: an upsert
    // finds its row at once, so a seed loads in time linear in its rows.
    QHash<QString, QHash<QString, qsizetype>> m_rowIndex;
    QMap<QString, QList<QJsonObject>> m_resources;
    // Every row received, by "table/key", as compact JSON.
    QHash<QString, QSet<QByteArray>> m_received;
};
