#include "unsettledmoney.h"
#include "emulatortenant.h"
#include "futurewait.h"
#include "logic/logicservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/shared/versionorder.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <functional>

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Two versions of one record of each order table, written by two terminals in
// the same second (100), and which of them every path must keep: given beats
// packaged whatever else the rows hold; otherwise the rows' content decides,
// which the test does not presume, but it must be the same on every path and
// in either order of arrival.
struct Pair
{
    const char *table;
    const char *a;
    const char *b;
    // "a", "b", or "either" (one of them, the same everywhere).
    const char *winner;
};

const QList<Pair> &pairs()
{
    static const QList<Pair> all{
        {"order",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"given","comment":"a","updated_at":100})",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"packaged","comment":"z","updated_at":100})", "a"},
        {"order",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"packaged","comment":"a","updated_at":100})",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"packaged","comment":"b","updated_at":100})",
         "either"},
        {"order",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"given","updated_at":99})",
         R"({"uuid":"o1","shift_uuid":"s1","number":"17","status":"packaged","updated_at":100})", "b"},
        {"receipt", R"({"uuid":"r1","shift_uuid":"s1","order_uuid":"o1","type":"sell","is_printed":true,"updated_at":100})",
         R"({"uuid":"r1","shift_uuid":"s1","order_uuid":"o1","type":"return","is_printed":false,"updated_at":100})",
         "either"},
        {"receipt_item", R"({"uuid":"i1","receipt_uuid":"r1","quantity":1.5,"comment":"","updated_at":100})",
         R"({"uuid":"i1","receipt_uuid":"r1","quantity":2,"comment":"острое","updated_at":100})", "either"},
        {"receipt_item_recipe_change",
         R"({"uuid":"c1","receipt_item_uuid":"i1","quantity":1,"recipe_change_to_id":7,"updated_at":100})",
         R"({"uuid":"c1","receipt_item_uuid":"i1","quantity":2,"recipe_change_to_id":8,"updated_at":100})", "either"},
    };
    return all;
}

// The columns a pair differs in, read back to tell which version a path kept.
const QStringList Compared{QStringLiteral("status"), QStringLiteral("comment"), QStringLiteral("type"),
                           QStringLiteral("is_printed"), QStringLiteral("quantity"),
                           QStringLiteral("recipe_change_to_id")};

QString plain(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QString();
    if (value.isDouble())
        return value.toDouble() == 0 ? QString() : QString::number(value.toDouble());
    return value.toString();
}

QStringList shown(const QJsonObject &row)
{
    QStringList values;
    for (const QString &column : Compared)
        values << plain(row.value(column));
    return values;
}

} // namespace

// Every path that writes a row from elsewhere keeps the same one of two
// versions of a record, whatever order they arrive in and however often.
class TestVersionOrder : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;

    QJsonObject storedRow(const QString &table)
    {
        QJsonObject row;
        runOnPool([&] {
            QSqlQuery query(ThreadConnectionRegistry::instance()->database());
            if (!query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table)) || !query.next())
                return;
            for (int i = 0; i < query.record().count(); ++i)
                row.insert(query.record().fieldName(i), QJsonValue::fromVariant(query.value(i)));
        });
        return row;
    }

    // The row a path keeps after `first` and then `second` (each twice) reached it.
    QJsonObject through(const QString &path, const QString &table, const QJsonObject &first, const QJsonObject &second)
    {
        m_db.reset();
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        LogicService logic;
        EntitiesUpdater updater(&logic);
        EmulatorTenant office;
        bool journalled = false;
        const auto arrive = [&](const QJsonObject &row) {
            if (path == QLatin1String("peer change set")) {
                updater.update({{table, QJsonArray{row}}}).waitForFinished();
            } else if (path == QLatin1String("initial load")) {
                runOnPool([&] { TablesUpdater().updateTable(table, QJsonArray{row}); });
            } else if (path == QLatin1String("back-office reply")) {
                runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{row}, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
            } else if (path == QLatin1String("back-office reply over an unsent change")) {
                // The first version is this terminal's own change, not yet sent.
                if (!std::exchange(journalled, true)) {
                    runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{row}, TablesUpdater::Unconfirmed::Ignore, unsettledMoney()); });
                    m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, "
                                                "updated_at) VALUES (?, ?, ?, ?, 0, 1, ?)"),
                                 {QStringLiteral("j1"), row.value("uuid").toString(), table,
                                  QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)),
                                  row.value("updated_at").toInteger()});
                } else {
                    runOnPool([&] {
                        TablesUpdater::writeRows(table, QJsonArray{row}, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney());
                    });
                }
            } else {
                QJsonObject fields = row;
                fields.insert(QStringLiteral("updated_by"), 1);
                office.upsertRow(table, fields, 1);
            }
        };
        for (const QJsonObject &row : {first, first, second, second, first})
            arrive(row);
        if (path == QLatin1String("back office"))
            return office.rows(table).value(0);
        return storedRow(table);
    }

private Q_SLOTS:
    void everyPathKeepsTheSameVersion_data()
    {
        QTest::addColumn<int>("pair");
        QTest::addColumn<QString>("path");
        const QStringList paths{QStringLiteral("peer change set"), QStringLiteral("initial load"),
                                QStringLiteral("back-office reply"),
                                QStringLiteral("back-office reply over an unsent change"), QStringLiteral("back office")};
        for (int p = 0; p < pairs().size(); ++p) {
            for (const QString &path : paths)
                QTest::addRow("%s %d, %s", pairs().at(p).table, p, qPrintable(path)) << p << path;
        }
    }
    void everyPathKeepsTheSameVersion()
    {
        QFETCH(int, pair);
        QFETCH(QString, path);
        const Pair &versions = pairs().at(pair);
        const QString table = QLatin1String(versions.table);
        const QJsonObject a = object(versions.a);
        const QJsonObject b = object(versions.b);
        const QStringList ab = shown(through(path, table, a, b));
        const QStringList ba = shown(through(path, table, b, a));
        QCOMPARE(ab, ba);
        const QString winner = QLatin1String(versions.winner);
        if (winner == QLatin1String("a"))
            QCOMPARE(ab, shown(a));
        else if (winner == QLatin1String("b"))
            QCOMPARE(ab, shown(b));
        else
            QVERIFY2(ab == shown(a) || ab == shown(b), qPrintable(ab.join(QLatin1Char(','))));
        // The peers' path is the reference: every other path keeps what it keeps.
        if (path != QLatin1String("peer change set"))
            QCOMPARE(ab, shown(through(QStringLiteral("peer change set"), table, a, b)));
    }

    // One version in its several forms (a record's JSON form, a row read from
    // SQLite, a back-office row) is the same version; the order is antisymmetric.
    void formsOfOneVersionAreEqual()
    {
        const QString table = QStringLiteral("order");
        const QJsonObject entityForm = object(
            R"({"uuid":"o1","number":"12","status":"packaged","is_paid":true,"comment":null,"discount_id":null,"updated_at":100})");
        const QJsonObject sqlForm = object(
            R"({"uuid":"o1","number":12,"status":"packaged","is_paid":1,"comment":"","discount_id":0,"updated_at":100,"table_id":null})");
        QCOMPARE(VersionOrder::compare(table, entityForm, sqlForm), 0);
        QJsonObject other = sqlForm;
        other.insert(QStringLiteral("comment"), QStringLiteral("x"));
        QCOMPARE(VersionOrder::compare(table, other, entityForm), -VersionOrder::compare(table, entityForm, other));
        QVERIFY(VersionOrder::compare(table, other, entityForm) != 0);
    }

    // The content compared is the record's stored fields, each of them a column
    // of its table, so a row read from SQLite and a record's JSON form carry it alike.
    void contentColumnsAreColumns()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        for (const QString &table : SyncTables::names(SyncTables::Merged)) {
            const QStringList &columns = VersionOrder::contentColumns(table);
            QVERIFY2(!columns.isEmpty() || !SyncTables::has(table, SyncTables::Versioned), qPrintable(table));
            QStringList local;
            runOnPool([&] { local = TablesUpdater::tableColumns(table); });
            for (const QString &column : columns)
                QVERIFY2(local.contains(column), qPrintable(table + QLatin1Char('.') + column));
        }
    }

    // Every column of a versioned table but its update time tells two versions
    // of one second apart, money columns whose 0 is a value too: two versions
    // that differ in that column alone are not the same version, and which is
    // the later does not depend on the side asked.
    void everyColumnTellsVersionsApart()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        for (const QString &table : SyncTables::names(SyncTables::Versioned)) {
            QStringList columns;
            runOnPool([&] { columns = TablesUpdater::tableColumns(table); });
            for (const QString &column : std::as_const(columns)) {
                if (column == QLatin1String("updated_at") || column == QLatin1String("uuid"))
                    continue;
                const QJsonObject base{{"uuid", "u1"}, {"updated_at", 100}};
                QJsonObject a = base;
                QJsonObject b = base;
                a.insert(column, 5000);
                b.insert(column, 6400);
                const int ab = VersionOrder::compare(table, a, b);
                QVERIFY2(ab != 0, qPrintable(table + QLatin1Char('.') + column));
                QCOMPARE(VersionOrder::compare(table, b, a), -ab);
            }
        }
    }
};

KV_TEST_GUILESS_MAIN(TestVersionOrder)
#include "tst_versionorder.moc"
