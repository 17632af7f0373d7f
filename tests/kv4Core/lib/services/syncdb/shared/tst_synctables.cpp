// The catalogue of synchronised tables against the code that serves it: every
// table a message may ask for or carry can be written by the table writer and
// merged by the entities updater, and the lists the services read are the
// catalogue's own.

#include "unsettledmoney.h"
#include "appcore/appenv.h"
#include "emulatortenant.h"
#include "futurewait.h"
#include "logic/logicservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/shared/versionorder.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// One row of `table` with a value of the declared type in every column.
QJsonObject sampleRow(const TestDatabase &db, const QString &table)
{
    QJsonObject row;
    const QStringList columns = TablesUpdater::tableColumns(table);
    for (const QString &column : columns) {
        const QString type =
            db.scalar(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = ?"), {table, column})
                .toString()
                .toUpper();
        if (column == QLatin1String("uuid"))
            row.insert(column, QStringLiteral("t-") + table);
        else if (type.isEmpty() || type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"))
                 || type.contains(QLatin1String("CLOB")))
            row.insert(column, QStringLiteral("x"));
        else
            row.insert(column, 1);
    }
    return row;
}

// The ways a version of a record made elsewhere reaches a store.
enum class Path { PeerChangeSet, InitialLoad, BackOfficeReply, Emulator };

// Whether `path` carries rows of `table` at all, by the catalogue.
bool carries(Path path, const QString &table)
{
    switch (path) {
    case Path::PeerChangeSet:
        return SyncTables::has(table, SyncTables::Merged);
    case Path::InitialLoad:
        return SyncTables::has(table, SyncTables::InitDbServed);
    case Path::BackOfficeReply:
        return SyncTables::has(table, SyncTables::BackOffice);
    case Path::Emulator:
        return SyncTables::has(table, SyncTables::BackOffice | SyncTables::Journalled);
    }
    return false;
}

QSet<QString> setOf(const QStringList &names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

} // namespace

class TestSyncTables : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    qlonglong rowsOf(const QString &table, const QString &uuid = {}) const
    {
        return uuid.isEmpty() ? m_db->scalar(QStringLiteral("SELECT count(*) FROM `%1`").arg(table)).toLongLong()
                              : m_db->scalar(QStringLiteral("SELECT count(*) FROM `%1` WHERE uuid = ?").arg(table),
                                             {uuid})
                                    .toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    void everyNameAppearsOnceAndRolesAgree()
    {
        QSet<QString> seen;
        for (const SyncTables::Entry &entry : SyncTables::all()) {
            const QString name = QString::fromLatin1(entry.name);
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.insert(name);
            QVERIFY2(entry.roles != 0, qPrintable(name));
            // A REST resource has a path and takes part in nothing else.
            QCOMPARE(entry.roles == SyncTables::Rest, entry.restPath != nullptr);
        }
        // What this terminal asks for in initDB, the other side serves.
        QVERIFY(setOf(SyncTables::names(SyncTables::InitDbServed))
                    .contains(setOf(SyncTables::names(SyncTables::InitDbAsked))));
        // Whatever the updater merges from a peer also reaches the back office.
        QVERIFY(setOf(SyncTables::names(SyncTables::Journalled))
                    .contains(setOf(SyncTables::names(SyncTables::Merged))));
        QCOMPARE(SyncTables::names(SyncTables::InitDbAsked).size(), 40);
        QCOMPARE(SyncTables::names(SyncTables::InitDbServed).size(), 52);
        QCOMPARE(BackSyncDBService::downloadTables().size(), 61);
        QCOMPARE(BackSyncDBService::backTables().size(), 22);
        QCOMPARE(BackSyncDBService::httpEndpoints().value(QStringLiteral("warehouse_invoice")),
                 QStringLiteral("/warehouse/invoices"));
    }

    // The updater merges exactly the tables the catalogue marks so.
    void theUpdaterMergesTheMergedTables()
    {
        for (const SyncTables::Entry &entry : SyncTables::all()) {
            const QString name = QString::fromLatin1(entry.name);
            QCOMPARE(EntitiesUpdater::appliesTo(name), SyncTables::has(name, SyncTables::Merged));
        }
    }

    // Every table the back office returns or an initDB answer carries has a local
    // table, and the table writer stores a row of it.
    void theTableWriterWritesEveryTableAMessageAsksFor()
    {
        QStringList tables = SyncTables::names(SyncTables::BackOffice);
        tables << SyncTables::names(SyncTables::InitDbServed);
        tables.removeDuplicates();
        for (const QString &table : std::as_const(tables)) {
            const QJsonObject row = sampleRow(*m_db, table);
            QVERIFY2(!row.isEmpty(), qPrintable(table + QStringLiteral(": no local table")));
            runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{row}, TablesUpdater::Unconfirmed::Ignore, unsettledMoney()); });
            QVERIFY2(rowsOf(table) == 1, qPrintable(table));
        }
    }

    // Every table a change set may carry for the updater is merged into its table.
    void theUpdaterMergesARowOfEveryMergedTable()
    {
        AppEnv env;
        LogicService logic;
        EntitiesUpdater updater(&env, &logic);
        for (const QString &table : SyncTables::names(SyncTables::Merged)) {
            const QString uuid = QStringLiteral("m-") + table;
            // What the table cannot do without, and nothing more.
            QJsonObject row;
            const QJsonObject full = sampleRow(*m_db, table);
            for (auto it = full.constBegin(); it != full.constEnd(); ++it) {
                if (m_db->scalar(QStringLiteral("SELECT \"notnull\" AND dflt_value IS NULL AND pk = 0 "
                                                "FROM pragma_table_info(?) WHERE name = ?"),
                                 {table, it.key()})
                        .toBool())
                    row.insert(it.key(), it.value());
            }
            row.insert(QStringLiteral("uuid"), uuid);
            row.insert(QStringLiteral("created_at"), 100);
            row.insert(QStringLiteral("updated_at"), 200);
            if (table == QLatin1String("shift"))
                row.insert(QStringLiteral("type"), QStringLiteral("general"));
            if (table == QLatin1String("menu")) {
                // A menu item is only ever updated from a peer, never created.
                QJsonObject stored = sampleRow(*m_db, table);
                stored.insert(QStringLiteral("uuid"), uuid);
                stored.insert(QStringLiteral("updated_at"), 100);
                runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{stored}, TablesUpdater::Unconfirmed::Ignore, unsettledMoney()); });
            }
            awaitFuture(updater.update({{table, QJsonArray{row}}}));
            QVERIFY2(rowsOf(table, uuid) == 1, qPrintable(table));
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_at FROM `%1` WHERE uuid = ?").arg(table), {uuid})
                         .toLongLong(),
                     200);
        }
    }

    // Every versioned table is ordered on every path that carries it: a newer
    // version stored, then an older one delivered twice, the newer stays.
    // The tables are the catalogue's: a table marked versioned later joins.
    void aNewerVersionStaysOnEveryPath_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("path");
        const QStringList paths{"peer change set", "initial load", "back-office reply", "emulator"};
        QVERIFY(SyncTables::names(SyncTables::Versioned).contains(QStringLiteral("receipt_payment")));
        for (const QString &table : SyncTables::names(SyncTables::Versioned)) {
            QVERIFY2(VersionOrder::applies(table), qPrintable(table));
            for (int path = 0; path < paths.size(); ++path) {
                if (carries(Path(path), table))
                    QTest::addRow("%s via %s", qPrintable(table), qPrintable(paths.at(path))) << table << path;
            }
        }
    }
    void aNewerVersionStaysOnEveryPath()
    {
        QFETCH(QString, table);
        QFETCH(int, path);
        QJsonObject newer = sampleRow(*m_db, table);
        newer.insert(QStringLiteral("created_at"), 100);
        newer.insert(QStringLiteral("updated_at"), 2000);
        QJsonObject older = newer;
        older.insert(QStringLiteral("updated_at"), 1000);
        // An older version of other content: by content alone it would be the later one.
        for (const QString &column : VersionOrder::contentColumns(table)) {
            if (column != QLatin1String("uuid") && older.value(column).isString())
                older.insert(column, QStringLiteral("zzz"));
        }
        const QString uuid = newer.value(QStringLiteral("uuid")).toString();
        if (Path(path) == Path::Emulator) {
            EmulatorTenant tenant = EmulatorTenant::fromJson({});
            QVERIFY(tenant.upsertRow(table, newer, 1));
            for (int delivery = 0; delivery < 2; ++delivery)
                QVERIFY(!tenant.upsertRow(table, older, 2 + delivery));
            QCOMPARE(tenant.rows(table).size(), 1);
            QCOMPARE(tenant.rows(table).first(), newer);
            return;
        }
        runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{newer}, TablesUpdater::Unconfirmed::Ignore, unsettledMoney()); });
        AppEnv env;
        LogicService logic;
        EntitiesUpdater updater(&env, &logic);
        for (int delivery = 0; delivery < 2; ++delivery) {
            switch (Path(path)) {
            case Path::PeerChangeSet:
                awaitFuture(updater.update({{table, QJsonArray{older}}}));
                break;
            case Path::InitialLoad:
                runOnPool([&] { TablesUpdater().updateTable(table, QJsonArray{older}); });
                break;
            case Path::BackOfficeReply:
                runOnPool([&] {
                    TablesUpdater::writeRows(table, QJsonArray{older}, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney());
                });
                break;
            case Path::Emulator:
                break;
            }
        }
        QCOMPARE(rowsOf(table, uuid), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT updated_at FROM `%1` WHERE uuid = ?").arg(table), {uuid})
                     .toLongLong(),
                 2000);
    }
};

KV_TEST_GUILESS_MAIN(TestSyncTables)
#include "tst_synctables.moc"
