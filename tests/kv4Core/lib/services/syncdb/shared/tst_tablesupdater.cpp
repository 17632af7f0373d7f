#include "unsettledmoney.h"
#include "futurewait.h"
#include "logcapture.h"
#include "repos/syncrepo.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/appexception.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

namespace {

QJsonArray rows(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

} // namespace

class TestTablesUpdater : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    QVariant value(const QString &sql) const { return m_db->scalar(sql); }
    // Writes on a pool thread, as the synchronisation does.
    QString write(const QString &table, const QJsonArray &rows)
    {
        try {
            runOnPool([&] { TablesUpdater().updateTable(table, rows); });
        } catch (const AppException &e) {
            return e.text().isEmpty() ? QStringLiteral("failed") : e.text();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // The order tables keep a stored row unless the incoming one is a later
    // version (in the same second the order of versions decides, here the
    // stored one; a row without a time counts as time 0); the other tables
    // take the incoming row whatever its time.
    void storedRowsAreKeptOrReplacedByTheTableRule_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("incoming");
        QTest::addColumn<QString>("expected");
        QTest::newRow("order older") << "order" << "100" << 99 << "stored";
        QTest::newRow("order tie") << "order" << "100" << 100 << "stored";
        QTest::newRow("order newer") << "order" << "100" << 101 << "incoming";
        QTest::newRow("order stored without time") << "order" << "NULL" << 101 << "incoming";
        QTest::newRow("hall older") << "hall" << "100" << 99 << "incoming";
    }
    void storedRowsAreKeptOrReplacedByTheTableRule()
    {
        QFETCH(QString, table);
        QFETCH(QString, stored);
        QFETCH(int, incoming);
        QFETCH(QString, expected);
        const QString name = table == QLatin1String("order") ? QStringLiteral("number") : QStringLiteral("name");
        QVERIFY(write(table, rows(R"([{"id": 1, "uuid": "u1", "number": "stored", "name": "stored"}])")).isEmpty());
        m_db->scalar(QStringLiteral("UPDATE `%1` SET updated_at = %2").arg(table, stored));
        const QJsonArray row{QJsonObject{{"id", 1}, {"uuid", "u1"}, {"number", "incoming"}, {"name", "incoming"},
                                         {"updated_at", incoming}}};
        QVERIFY(write(table, row).isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT %1 FROM `%2`").arg(name, table)).toString(), expected);
    }

    // The back office's rows against this terminal's unsent changes: a record
    // with an unsent change takes an incoming row only when it is strictly newer
    // than that change, which is then marked superseded; a record whose changes
    // are all sent, or unsent changes of another record or table, change nothing
    // of the table rule. Order tables and plain tables alike.
    void unsentChangesKeepTheirRecord_data()
    {
        QTest::addColumn<QString>("table");
        // "name entity is_sync updated_at [body's updated_at, or x for a body that is no JSON]", ";" between
        QTest::addColumn<QString>("journal");
        QTest::addColumn<int>("incoming");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("states"); // is_sync of the journal rows afterwards, in order
        QTest::newRow("order, echo of the unsent change") << "order" << "order u1 0 200" << 200 << "local" << "0";
        QTest::newRow("order, older than it") << "order" << "order u1 0 200" << 150 << "local" << "0";
        QTest::newRow("order, newer") << "order" << "order u1 0 200" << 201 << "incoming" << "2";
        QTest::newRow("order, newer than all of two") << "order" << "order u1 0 190;order u1 0 200" << 201
                                                      << "incoming" << "2 2";
        QTest::newRow("order, between two") << "order" << "order u1 0 190;order u1 0 200" << 195 << "local"
                                            << "0 0";
        QTest::newRow("order, change already sent") << "order" << "order u1 1 200" << 200 << "incoming" << "1";
        QTest::newRow("order, another record") << "order" << "order u2 0 300" << 200 << "incoming" << "0";
        QTest::newRow("order, another table") << "order" << "receipt u1 0 300" << 200 << "incoming" << "0";
        QTest::newRow("order, superseded before") << "order" << "order u1 2 300" << 200 << "incoming" << "2";
        QTest::newRow("order, its body newer than its stamp") << "order" << "order u1 0 100 300" << 200 << "local"
                                                              << "0";
        QTest::newRow("order, a body that is no JSON") << "order" << "order u1 0 100 x" << 200 << "incoming" << "2";
        // A change kept for the peers is done with once the back office holds
        // its record at its time or later; it never holds the record back.
        QTest::newRow("order, kept, the back office holds it") << "order" << "order u1 4 200" << 200 << "incoming"
                                                               << "1";
        QTest::newRow("order, kept, the back office holds a later one") << "order" << "order u1 4 200" << 201
                                                                        << "incoming" << "1";
        QTest::newRow("order, kept, the back office holds an older one") << "order" << "order u1 4 200" << 150
                                                                         << "incoming" << "4";
        QTest::newRow("order, kept by its body's time") << "order" << "order u1 4 100 300" << 200 << "incoming" << "4";
        // Its flow crossed a second: the journal's own second is later than
        // the record's version, which is what the back office holds.
        QTest::newRow("order, kept, its flow crossed a second") << "order" << "order u1 4 201 200" << 200
                                                                << "incoming" << "1";
        QTest::newRow("order, kept, another record") << "order" << "order u2 4 200" << 300 << "incoming" << "4";
        QTest::newRow("order, a peer's kept, the back office holds it") << "order" << "order u1 5 200" << 200
                                                                       << "incoming" << "1";
        QTest::newRow("order, a peer's kept, the back office holds an older one") << "order" << "order u1 5 200" << 150
                                                                                 << "incoming" << "5";
        QTest::newRow("order, kept before an unsent change") << "order" << "order u1 4 190;order u1 0 200" << 195
                                                             << "local" << "1 0";
        QTest::newRow("hall, echo") << "hall" << "hall u1 0 200" << 200 << "local" << "0";
        QTest::newRow("hall, newer") << "hall" << "hall u1 0 200" << 201 << "incoming" << "2";
        QTest::newRow("hall, nothing unsent") << "hall" << "" << 10 << "incoming" << "";
    }
    void unsentChangesKeepTheirRecord()
    {
        QFETCH(QString, table);
        QFETCH(QString, journal);
        QFETCH(int, incoming);
        QFETCH(QString, expected);
        QFETCH(QString, states);
        const QString name = table == QLatin1String("order") ? QStringLiteral("number") : QStringLiteral("name");
        QVERIFY(write(table, rows(R"([{"id": 1, "uuid": "u1", "number": "local", "name": "local", "updated_at": 100}])"))
                    .isEmpty());
        int id = 0;
        for (const QString &entry : journal.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList f = entry.split(QLatin1Char(' '));
            const QString body = f.size() < 5 ? QStringLiteral("{}")
                                 : f[4] == QLatin1String("x") ? QStringLiteral("not json")
                                                             : QStringLiteral(R"({"uuid":"u1","updated_at":%1})").arg(f[4]);
            m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                        "VALUES (?, ?, ?, ?, ?, 1, ?)"),
                         {QStringLiteral("j%1").arg(++id), f[1], f[0], body, f[2].toInt(), f[3].toLongLong()});
        }
        LogCapture log;
        const QJsonArray row{QJsonObject{{"id", 1}, {"uuid", "u1"}, {"number", "incoming"}, {"name", "incoming"},
                                         {"updated_at", incoming}}};
        int superseded = -1;
        runOnPool([&] { superseded = TablesUpdater::writeRows(table, row, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
        QCOMPARE(value(QStringLiteral("SELECT %1 FROM `%2`").arg(name, table)).toString(), expected);
        QStringList after;
        QSqlQuery query(m_db->service().database());
        QVERIFY(query.exec(QStringLiteral("SELECT is_sync FROM sync ORDER BY id")));
        while (query.next())
            after << query.value(0).toString();
        QCOMPARE(after.join(QLatin1Char(' ')), states);
        QCOMPARE(superseded, int(after.count(QStringLiteral("2")) - QString(journal).count(QStringLiteral(" 2 "))));
        QCOMPARE(log.matching(QStringLiteral("status=superseded table=\"%1\"").arg(table)).size(), superseded > 0 ? 1 : 0);

        // Without the rule (a peer's initial load) the table rule alone decides.
        m_db->scalar(QStringLiteral("UPDATE sync SET is_sync = 0"));
        QVERIFY(write(table, QJsonArray{QJsonObject{{"id", 1}, {"uuid", "u1"}, {"number", "peer"}, {"name", "peer"},
                                                    {"updated_at", 1000}}})
                    .isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT %1 FROM `%2`").arg(name, table)).toString(), QStringLiteral("peer"));
    }

    // One rule for equal times, whichever path a row takes: the version this
    // terminal holds stays unless the incoming row is newer or, in the same
    // second, the later version by the order (here by its comment). The
    // paths: the ordinary upsert (no change of the record waiting), an unsent
    // change, a held change. A change replaced is reported once with what
    // names the record for staff (the order's number) and its rows' fields,
    // which the log keeps.
    void aTieKeepsTheLocalVersionOnEveryPath_data()
    {
        QTest::addColumn<int>("state"); // of the local change's journal row; -1: none
        QTest::addColumn<int>("incoming");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("expected");
        const QList<QPair<const char *, int>> paths{{"ordinary upsert", -1}, {"unsent change", 0}, {"held change", 3}};
        for (const auto &[path, state] : paths) {
            QTest::addRow("%s, older", path) << state << 199 << "incoming" << "local";
            QTest::addRow("%s, equal, earlier version", path) << state << 200 << "incoming" << "local";
            QTest::addRow("%s, equal, same version", path) << state << 200 << "local" << "local";
            QTest::addRow("%s, equal, later version", path) << state << 200 << "zz incoming" << "zz incoming";
            QTest::addRow("%s, newer", path) << state << 201 << "incoming" << "incoming";
        }
    }
    void aTieKeepsTheLocalVersionOnEveryPath()
    {
        QFETCH(int, state);
        QFETCH(int, incoming);
        QFETCH(QString, comment);
        QFETCH(QString, expected);
        const QString journalled = QString(60000, QLatin1Char('k'));
        QVERIFY(write(QStringLiteral("order"),
                      rows(R"([{"id": 1, "uuid": "u1", "number": "17", "comment": "local", "updated_at": 200}])"))
                    .isEmpty());
        if (state >= 0)
            m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                        "VALUES ('j1', 'u1', 'order', ?, ?, 1, 200)"),
                         {QStringLiteral(R"({"uuid":"u1","comment":"%1","updated_at":200})").arg(journalled), state});
        LogCapture log;
        const QJsonArray row{QJsonObject{{"id", 1}, {"uuid", "u1"}, {"number", "17"}, {"comment", comment},
                                         {"updated_at", incoming}}};
        QList<ReplacedChange> replaced;
        runOnPool([&] { TablesUpdater::writeRows("order", row, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney(), &replaced); });
        QCOMPARE(value(QStringLiteral("SELECT comment FROM `order`")).toString(), expected);
        const bool replacedHere = state >= 0 && expected != QLatin1String("local");
        if (state >= 0)
            QCOMPARE(value(QStringLiteral("SELECT is_sync FROM sync")).toInt(), replacedHere ? 2 : state);
        QCOMPARE(replaced.size(), replacedHere ? 1 : 0);
        if (!replacedHere)
            return;
        QCOMPARE(replaced.first().uuid, QStringLiteral("u1"));
        QCOMPARE(replaced.first().notice(), QStringLiteral("Изменение заказа №17 заменено данными из облака"));
        QCOMPARE(replaced.first().rows.size(), 1);
        QCOMPARE(replaced.first().rows.first().state, state);
        const QList<LogCapture::Record> kept = log.matching(QStringLiteral("status=superseded-row table=\"order\" uuid=\"u1\""));
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().message.contains(journalled));
    }

    // What names a replaced record for staff: the number of its order, read
    // through the order family; the incoming order's own number when the
    // order is not stored; any other table by its name.
    void replacedRecordsAreNamedByTheirOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("label");
        QTest::newRow("order") << "order" << "o1" << "заказа №17";
        QTest::newRow("order not stored") << "order" << "o9" << "заказа №99";
        QTest::newRow("receipt") << "receipt" << "r1" << "чека заказа №17";
        QTest::newRow("receipt item") << "receipt_item" << "i1" << "позиции заказа №17";
        QTest::newRow("recipe change") << "receipt_item_recipe_change" << "c1" << "модификатора позиции заказа №17";
        QTest::newRow("item of no stored order") << "receipt_item" << "i9" << "позиции заказа";
        QTest::newRow("other table") << "client" << "x1" << "записи таблицы «client»";
    }
    void replacedRecordsAreNamedByTheirOrder()
    {
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        QFETCH(QString, label);
        QVERIFY(write("order", rows(R"([{"uuid": "o1", "number": "17", "updated_at": 1}])")).isEmpty());
        QVERIFY(write("receipt", rows(R"([{"uuid": "r1", "order_uuid": "o1", "updated_at": 1}])")).isEmpty());
        QVERIFY(write("receipt_item", rows(R"([{"uuid": "i1", "receipt_uuid": "r1", "updated_at": 1}])")).isEmpty());
        QVERIFY(write("receipt_item_recipe_change",
                      rows(R"([{"uuid": "c1", "receipt_item_uuid": "i1", "updated_at": 1}])"))
                    .isEmpty());
        QString named;
        runOnPool([&] {
            named = ReplacedChange::labelFor(ThreadConnectionRegistry::instance()->database(), table, uuid,
                                             QJsonObject{{"uuid", uuid}, {"number", 99}});
        });
        QCOMPARE(named, label);
    }

    // An order's records are never merged one by one without their money:
    // over every versioned table of the catalogue, a write of the order
    // tables without an order-money merge is refused and writes nothing; the
    // other tables need none.
    void orderTablesNeedTheirMoney()
    {
        for (const QString &table : SyncTables::names(SyncTables::Versioned)) {
            const QJsonArray row{QJsonObject{{"uuid", "u1"}, {"updated_at", 100}}};
            // Another table may refuse the bare row for a column of its own, never for money.
            bool refused = false;
            try {
                runOnPool([&] { TablesUpdater::writeRows(table, row, TablesUpdater::Unconfirmed::KeepNewer, nullptr); });
            } catch (const AppException &e) {
                refused = e.text().contains(QStringLiteral("money"));
            }
            QVERIFY2(refused == OrderMoneyMerge::covers(table), qPrintable(table));
            if (refused)
                QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), 0);
        }
    }

    // Whichever version of an order's record is written, it keeps the later
    // receipt rule of the two and a line's removal, on the back office's
    // reply and on a peer's initial load alike; the record so joined is named
    // for a version of its own.
    void theWrittenVersionKeepsTheRuleAndTheRemoval_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a later row keeps the stored later rule")
            << "order" << R"({"uuid": "o1", "discount_base_percent": 1000, "discount_rule_at": 200, "updated_at": 200})"
            << R"({"uuid": "o1", "discount_typed_sum": 500, "discount_rule_at": 100, "comment": "new", "updated_at": 300})"
            << "discount_base_percent || '/' || IFNULL(discount_typed_sum, 0) || '/' || discount_rule_at || '/' || comment || '/' || updated_at"
            << "1000/0/200/new/300";
        QTest::newRow("the stored row takes an older row's later rule")
            << "order" << R"({"uuid": "o1", "discount_base_percent": 1000, "discount_rule_at": 100, "comment": "kept", "updated_at": 300})"
            << R"({"uuid": "o1", "discount_typed_sum": 500, "discount_rule_at": 200, "updated_at": 200})"
            << "IFNULL(discount_base_percent, 0) || '/' || discount_typed_sum || '/' || discount_rule_at || '/' || comment || '/' || updated_at"
            << "0/500/200/kept/300";
        QTest::newRow("a later live copy keeps the removal")
            << "receipt_item" << R"({"uuid": "i1", "receipt_uuid": "r1", "in_work": 0, "deleted_at": 150, "updated_at": 150})"
            << R"({"uuid": "i1", "receipt_uuid": "r1", "total": 900, "in_work": 1, "deleted_at": null, "updated_at": 300})"
            << "deleted_at || '/' || in_work || '/' || total || '/' || updated_at" << "150/0/900/300";
        QTest::newRow("the stored live line takes an older removal")
            << "receipt_item" << R"({"uuid": "i1", "receipt_uuid": "r1", "total": 900, "in_work": 1, "updated_at": 300})"
            << R"({"uuid": "i1", "receipt_uuid": "r1", "in_work": 0, "deleted_at": 200, "updated_at": 200})"
            << "deleted_at || '/' || in_work || '/' || total || '/' || updated_at" << "200/0/900/300";
    }
    void theWrittenVersionKeepsTheRuleAndTheRemoval()
    {
        QFETCH(QString, table);
        QFETCH(QString, stored);
        QFETCH(QString, incoming);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        const auto row = [](const QString &json) { return QJsonArray{QJsonDocument::fromJson(json.toUtf8()).object()}; };
        for (const bool initialLoad : {false, true}) {
            m_db->scalar(QStringLiteral("DELETE FROM `%1`").arg(table));
            OrderMoneyMerge money(nullptr, nullptr);
            runOnPool([&] {
                TablesUpdater::writeRows(table, row(stored), TablesUpdater::Unconfirmed::Ignore, &money);
                money.clear();
                TablesUpdater::writeRows(table, row(incoming),
                                         initialLoad ? TablesUpdater::Unconfirmed::Ignore : TablesUpdater::Unconfirmed::KeepNewer,
                                         &money);
            });
            QCOMPARE(value(QStringLiteral("SELECT %1 FROM `%2`").arg(check, table)).toString(), expected);
            QVERIFY(money.joinedRecords(table).contains(QJsonDocument::fromJson(stored.toUtf8()).object().value("uuid").toString()));
        }
    }

    // Values are stored as they came: text with quotes and percent signs, full
    // precision, whole numbers as integers, booleans as 1 and 0, and a column the
    // row does not carry as NULL.
    // A record removed here: the rows of it no newer than the removal (an echo
    // of what was on its way, an initial load of a copy made before it) stay
    // out, a newer one is written; records of other tables or other uuids are
    // not touched by the mark. The back office's reply and the initial load alike.
    void aRemovedRecordStaysRemovedByOlderRows_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("incoming");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("initialLoad");
        for (const bool initialLoad : {false, true}) {
            const char *path = initialLoad ? "initial load" : "back-office reply";
            QTest::addRow("older, %s", path) << "gone" << 199 << false << initialLoad;
            QTest::addRow("as old, %s", path) << "gone" << 200 << false << initialLoad;
            QTest::addRow("newer, %s", path) << "gone" << 201 << true << initialLoad;
            QTest::addRow("another record, %s", path) << "other" << 150 << true << initialLoad;
        }
    }
    void aRemovedRecordStaysRemovedByOlderRows()
    {
        QFETCH(QString, uuid);
        QFETCH(int, incoming);
        QFETCH(bool, written);
        QFETCH(bool, initialLoad);
        m_db->scalar(QStringLiteral("INSERT INTO removed_record (name, uuid, removed_at) VALUES ('order', 'gone', 200), "
                                    "('receipt', 'other', 300)"));
        const QJsonArray row{QJsonObject{{"uuid", uuid}, {"number", "7"}, {"updated_at", incoming}}};
        if (initialLoad)
            QVERIFY(write(QStringLiteral("order"), row).isEmpty());
        else
            runOnPool([&] { TablesUpdater::writeRows("order", row, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `order` WHERE uuid = '%1'").arg(uuid)).toInt(), written ? 1 : 0);
    }

    void valuesAreStoredExactly()
    {
        QVERIFY(write(QStringLiteral("receipt_item"),
                      rows(R"([{"uuid": "i1", "receipt_uuid": "r'1", "quantity": 1234.5678, "price": 5.0,
                                "comment": "O'Brien %1 100%", "in_work": true, "updated_at": 1}])"))
                    .isEmpty());
        QCOMPARE(value("SELECT quantity FROM receipt_item").toDouble(), 1234.5678);
        QCOMPARE(value("SELECT typeof(price) || price FROM receipt_item").toString(), QStringLiteral("integer5"));
        QCOMPARE(value("SELECT comment FROM receipt_item").toString(), QStringLiteral("O'Brien %1 100%"));
        QCOMPARE(value("SELECT receipt_uuid FROM receipt_item").toString(), QStringLiteral("r'1"));
        QCOMPARE(value("SELECT in_work FROM receipt_item").toInt(), 1);
        QVERIFY(value("SELECT status FROM receipt_item").isNull());
        QVERIFY(write(QStringLiteral("menu_category"), {}).isEmpty()); // nothing to write
    }

    // A row the database refuses undoes its whole table, is logged and reported.
    void aRefusedRowUndoesItsTable()
    {
        LogCapture log;
        const QString failure =
            write(QStringLiteral("hall"), rows(R"([{"id": 1, "uuid": "h1", "name": "Зал"}, {"id": 2, "uuid": "h2"},
                                                   {"id": 3, "uuid": "h3", "name": "Терраса"}])"));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SYNCDB] op=updateTable status=error msg=")).size(), 1);
    }

    // Only the tables a terminal may send whole are written; a name that is not
    // one of them, or that the database lacks, writes nothing.
    void onlyReplicatedTablesAreWritten()
    {
        LogCapture log;
        QVERIFY(write(QStringLiteral("migrations"), rows(R"([{"name": "x"}])")).isEmpty());
        QVERIFY(write(QStringLiteral("sync"), rows(R"([{"uuid": "x"}])")).isEmpty());
        QCOMPARE(value("SELECT COUNT(*) FROM sync").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("[SYNCDB] op=updateTable status=refused")).size(), 2);
        QCOMPARE(SyncTables::names(SyncTables::InitDbServed).size(), 52);
        QVERIFY(TablesUpdater::tableColumns(QStringLiteral("no_such_table")).isEmpty());
    }

    // A journal row keeps the time of its record beside it, whichever way it
    // was written: as SQLite's own JSON functions read it from the body.
    void journalRowsKeepTheirRecordTime_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("whole seconds") << R"({"uuid":"e","updated_at":1700000123})";
        QTest::newRow("a fraction") << R"({"uuid":"e","updated_at":1700000123.75})";
        QTest::newRow("negative") << R"({"uuid":"e","updated_at":-5})";
        QTest::newRow("none") << R"({"uuid":"e"})";
        QTest::newRow("null") << R"({"uuid":"e","updated_at":null})";
        QTest::newRow("text with digits first") << R"({"uuid":"e","updated_at":"1700000999x"})";
        QTest::newRow("text") << R"({"uuid":"e","updated_at":"soon"})";
        QTest::newRow("true") << R"({"uuid":"e","updated_at":true})";
        QTest::newRow("past 64 bits") << R"({"uuid":"e","updated_at":1e300})";
    }
    void journalRowsKeepTheirRecordTime()
    {
        QFETCH(QString, body);
        Sync row;
        row.uuid = QStringLiteral("j-repo");
        row.entity_uuid = QStringLiteral("e");
        row.name = QStringLiteral("order");
        row.body = QJsonDocument::fromJson(body.toUtf8()).object();
        awaitFuture(SyncRepo::insert({row}));
        m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('j-sql', 'e', "
                                    "'order', ?, 0)"),
                     {body});
        const QString expected = QStringLiteral(
            "SELECT COALESCE(CAST(json_extract(body, '$.updated_at') AS INTEGER), 0) FROM sync WHERE uuid = '%1'");
        for (const char *uuid : {"j-repo", "j-sql"}) {
            const QString kept = QStringLiteral("SELECT record_updated_at FROM sync WHERE uuid = '%1'").arg(uuid);
            QCOMPARE(value(kept).toLongLong(), value(expected.arg(QLatin1String(uuid))).toLongLong());
            QVERIFY(!value(kept).isNull());
        }
    }

    // Whether an incoming row is newer than its record's waiting changes is
    // told from the index alone: neither the bodies nor the rows are read, so
    // a body that changed (or was lost) after it was journalled decides nothing.
    void waitingChangesAreComparedWithoutTheirBodies()
    {
        QVERIFY(write(QStringLiteral("order"),
                      rows(R"([{"uuid": "u1", "number": "local", "updated_at": 100}])")).isEmpty());
        m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                    "VALUES ('held', 'u1', 'order', ?, ?, 1, 50)"),
                     {QStringLiteral(R"({"uuid":"u1","updated_at":300,"comment":"%1"})").arg(QString(12000, 'x')),
                      int(SyncRepo::Held)});
        m_db->scalar(QStringLiteral("UPDATE sync SET body = '{}' WHERE uuid = 'held'"));
        QSqlQuery plan(m_db->service().database());
        QVERIFY(plan.exec(QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT MAX(MAX(COALESCE(updated_at, 0), COALESCE(record_updated_at, 0))) FROM sync "
            "WHERE name = 'order' AND entity_uuid = 'u1' AND is_sync IN (0, 3)")));
        QStringList steps;
        while (plan.next())
            steps << plan.value(3).toString();
        QVERIFY2(steps.join(QLatin1Char(' ')).contains(QLatin1String("COVERING INDEX sync_record_time")),
                 qPrintable(steps.join(QLatin1String("; "))));
        const auto incoming = [](int at) {
            return QJsonArray{QJsonObject{{"uuid", "u1"}, {"number", QString::number(at)}, {"updated_at", at}}};
        };
        // 300, as the body said when the change was journalled, not 50 nor what the body says now.
        runOnPool([&] { TablesUpdater::writeRows(QStringLiteral("order"), incoming(299), TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
        QCOMPARE(value("SELECT number FROM `order` WHERE uuid = 'u1'").toString(), QStringLiteral("local"));
        runOnPool([&] { TablesUpdater::writeRows(QStringLiteral("order"), incoming(301), TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
        QCOMPARE(value("SELECT number FROM `order` WHERE uuid = 'u1'").toString(), QStringLiteral("301"));
        QCOMPARE(value("SELECT is_sync FROM sync WHERE uuid = 'held'").toInt(), int(SyncRepo::Superseded));
    }
};

KV_TEST_GUILESS_MAIN(TestTablesUpdater)
#include "tst_tablesupdater.moc"
