// The edges of the order-money merge on the back office's reply, through the
// terminal's own exchange with the emulator (streamed batches, then the
// reply's settle in one transaction with its time), on the application's
// pool. Two orders come in one reply, "o-good" and "o-edge", each with one
// full receipt and lines A (1000) and B (3000) under a receipt rule of 10 %,
// their money as the back office holds it: no share on any line yet. What
// the settle must reach is worked out here from those prices and the rule.

#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/flowfactory.h"
#include "appcore/iflow.h"
#include "entities/user.h"
#include "services/kvapi/kvapi.h"
#include "shared/contracts/flowresult.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "moneypoint.h"
#include "services/syncdb/shared/incomingchanges.h"
#include "services/syncdb/shared/refusaltally.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "testappcore.h"
#include "testcaseregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThreadPool>

namespace {

QVariant scalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query = AsyncSQLQuery::execSync(sql, false, binds);
    return query.next() ? query.value(0) : QVariant();
}

QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QJsonObject merged(QJsonObject row, const QJsonObject &changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// `percent` (whole) of `amount`, half up, as a receipt rule gives it to one line.
qint64 percentOf(int percent, qint64 amount)
{
    return (amount * percent * 10 / 100 + 5) / 10;
}

// The records of one order as the back office holds them.
struct OrderRows
{
    QString uuid;
    QJsonObject order;
    QJsonObject receipt;
    QJsonObject a;
    QJsonObject b;

    QString receiptUuid() const { return uuid + QStringLiteral("-r"); }
    QString line(char name) const { return uuid + QStringLiteral("-") + QLatin1Char(name); }
    QStringList records() const { return {uuid, receiptUuid(), line('a'), line('b')}; }
};

// An unpaid order under a 10 % receipt rule typed at `at`, with lines of 1000 and 3000.
OrderRows orderRows(const QString &uuid, qint64 at)
{
    OrderRows rows{uuid, {}, {}, {}, {}};
    rows.order = {{"uuid", uuid},           {"number", "7"},        {"status", "production"},
                  {"discount_base_percent", 1000}, {"discount_rule_at", at}, {"is_paid", false},
                  {"created_at", at},       {"updated_at", at}};
    rows.receipt = {{"uuid", rows.receiptUuid()}, {"order_uuid", uuid}, {"type", "full"}, {"is_paid", false},
                    {"created_at", at},           {"updated_at", at}};
    const auto line = [&](char name, int price) {
        return QJsonObject{{"uuid", rows.line(name)}, {"receipt_uuid", rows.receiptUuid()},
                           {"menu_id", 900 + name},  {"menu_price", price},
                           {"price", price},         {"quantity", 1},
                           {"total", price},         {"created_at", at},
                           {"updated_at", at}};
    };
    rows.a = line('a', 1000);
    rows.b = line('b', 3000);
    return rows;
}

void publish(EmulatorTenant &tenant, const OrderRows &rows)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    tenant.upsertRow(QStringLiteral("order"), rows.order, now);
    tenant.upsertRow(QStringLiteral("receipt"), rows.receipt, now);
    tenant.upsertRow(QStringLiteral("receipt_item"), rows.a, now);
    tenant.upsertRow(QStringLiteral("receipt_item"), rows.b, now);
}

// A whole core over a fresh point database, signed in to the emulator.
struct Point
{
    Point() { office.signIn(*app.core().kvApi()); }
    ~Point()
    {
        app.core().backSync()->stop();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    BackOfficeFixture office;
    TestAppCore app;
    BackSyncDBService &sync() { return *app.core().backSync(); }
    EmulatorTenant &tenant() { return office.emulator().tenant(); }

    // The journal rows of the records, of any state.
    int journalled(const QStringList &uuids)
    {
        int rows = 0;
        for (const QString &uuid : uuids)
            rows += scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE entity_uuid = ?"), {uuid}).toInt();
        return rows;
    }
    // "total/share" of a line as stored.
    static QString line(const QString &uuid)
    {
        return scalar(QStringLiteral("SELECT IFNULL(total, 0) || '/' || IFNULL(discount_receipt, 0) FROM receipt_item WHERE uuid = ?"),
                      {uuid})
            .toString();
    }
    static QString storedLastUpdate()
    {
        return scalar(QStringLiteral("SELECT value FROM config WHERE key = 'last_update'")).toString();
    }
};

// "total/share" of a line of `amount` whose share is `share`.
QString settledLine(qint64 amount, qint64 share)
{
    return QStringLiteral("%1/%2").arg(amount - share).arg(share);
}

// The good order settled: 10 % of each line's price, the receipt holds their sum.
void checkSettled(Point &point, const OrderRows &rows)
{
    QCOMPARE(Point::line(rows.line('a')), settledLine(1000, percentOf(10, 1000)));
    QCOMPARE(Point::line(rows.line('b')), settledLine(3000, percentOf(10, 3000)));
    QCOMPARE(scalar(QStringLiteral("SELECT discount_amount FROM receipt WHERE uuid = ?"), {rows.receiptUuid()}).toLongLong(),
             percentOf(10, 1000) + percentOf(10, 3000));
    QVERIFY(point.journalled({rows.line('a'), rows.line('b'), rows.receiptUuid()}) >= 3);
}

// The stored row of a record, column by column, as a peer's change set carries it.
QJsonObject storedRow(const QString &table, const QString &uuid)
{
    static const QStringList tables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item")};
    Q_ASSERT(tables.contains(table));
    QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table), false, {uuid});
    QJsonObject row;
    if (!query.next())
        return row;
    for (int i = 0; i < query.record().count(); ++i)
        row.insert(query.record().fieldName(i),
                   query.isNull(i) ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(query.value(i)));
    return row;
}

// Whether the column holds the JSON value exactly: a whole number as that
// integer, a fraction as that real, a text as that text, null as NULL.
bool storedAsSent(const QString &table, const QString &uuid, const QString &column, const QJsonValue &sent)
{
    static const QStringList tables{QStringLiteral("order"), QStringLiteral("receipt_item")};
    static const QRegularExpression name(QStringLiteral("^[a-z_]+$"));
    Q_ASSERT(tables.contains(table) && name.match(column).hasMatch());
    const QVariant stored =
        scalar(QStringLiteral("SELECT `%1` FROM `%2` WHERE uuid = ?").arg(column, table), {uuid});
    if (sent.isNull())
        return stored.isNull();
    if (sent.isString())
        return stored.typeId() == QMetaType::QString && stored.toString() == sent.toString();
    if (const QVariant exact = sent.toVariant(); exact.typeId() == QMetaType::LongLong)
        return stored.typeId() == QMetaType::LongLong && stored.toLongLong() == exact.toLongLong();
    return stored.typeId() == QMetaType::Double && stored.toDouble() == sent.toDouble();
}

// Order o-1 of `point` typed here: a line of 7 (1000), one of 10 (50), 10 % off the receipt.
bool tenPercentOff(MoneyPoint &point, QString *seven, QString *ten)
{
    if (!point.run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok)
        return false;
    *seven = point.lastLine();
    if (!point.run("create_receipt_item", {{"id", 10}, {"qty", 1}}).ok)
        return false;
    *ten = point.lastLine();
    const bool typed = point.run("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}}).ok;
    FlowBench::settle();
    return typed;
}

// A client that runs `between` on the main thread once a sync-db reply's
// batches have all been written, before the service goes on to its end.
class PausingApi : public KVAPI
{
public:
    std::function<void()> between;

    APIFuture streamSyncDB(const QJsonArray &body, qlonglong updateAt, const QStringList &tables, int timeout,
                           std::shared_ptr<ReplyStream> rows) override
    {
        return KVAPI::streamSyncDB(body, updateAt, tables, timeout, std::move(rows)).then(this, [this](const QJsonObject &reply) {
            if (between)
                std::exchange(between, {})();
            return reply;
        });
    }
};

// Runs a flow of the core as staff run it and waits for it; its error text, empty when it succeeded.
QString runFlow(AppCore &core, const QString &name, const QJsonObject &args)
{
    std::unique_ptr<IFlow> flow(FlowFactory::create(name, core.appEnv(), core.appServices(), args));
    if (!flow)
        return QStringLiteral("no flow ") + name;
    try {
        const FlowResult result(awaitFuture(flow->run()));
        return result.isError() ? result.message() + QLatin1Char('|') + result.description() : QString();
    } catch (const AppException &e) {
        return e.text().isEmpty() ? QStringLiteral("failed") : e.text();
    }
}

} // namespace

class TestOrderMoneyEdges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An order whose stored money does not fit its fields, or whose rule
    // cannot be spread, is logged and left exactly as the reply wrote it,
    // with no journal row; the other order of the pass is settled and the
    // pass commits with its time, reported as done. Values its fields hold,
    // however large, are spread (money from the prices typed).
    void anOrderAtTheLimitsIsLeftOrSettled_data()
    {
        QTest::addColumn<QString>("record"); // "order" or "a" (line A)
        QTest::addColumn<QString>("changes");
        // "total/share" of lines A and B after the pass; empty: left as the reply wrote them
        QTest::addColumn<QString>("expectA");
        QTest::addColumn<QString>("expectB");
        const QString asMerged;
        // Left: a value the line's or the order's field cannot hold.
        QTest::newRow("price past 2^31") << "a" << R"({"menu_price": 2147483648, "total": 2147483648})" << asMerged << asMerged;
        QTest::newRow("negative price past 2^31") << "a" << R"({"menu_price": -2147483649})" << asMerged << asMerged;
        QTest::newRow("price as a fraction") << "a" << R"({"menu_price": 1000.5})" << asMerged << asMerged;
        QTest::newRow("price as text") << "a" << R"({"menu_price": "ten"})" << asMerged << asMerged;
        QTest::newRow("share as text") << "a" << R"({"discount_receipt": "some"})" << asMerged << asMerged;
        QTest::newRow("quantity as text") << "a" << R"({"quantity": "one"})" << asMerged << asMerged;
        QTest::newRow("a bonus past 2^31") << "a" << R"({"replenishment_bonus": 4294967296})" << asMerged << asMerged;
        QTest::newRow("typed sum past 2^31")
            << "order" << R"({"discount_base_percent": null, "discount_typed_sum": 2147483648})" << asMerged << asMerged;
        QTest::newRow("percent past 2^31") << "order" << R"({"discount_base_percent": 2147483648})" << asMerged << asMerged;
        QTest::newRow("price 2^53 + 1") << "a" << R"({"menu_price": 9007199254740993, "total": 9007199254740993})"
                                        << asMerged << asMerged;
        QTest::newRow("price -(2^53 + 1)") << "a" << R"({"menu_price": -9007199254740993})" << asMerged << asMerged;
        QTest::newRow("a flag of 2") << "a" << R"({"is_writeoff": 2})" << asMerged << asMerged;
        QTest::newRow("a time past 2^63") << "a" << R"({"created_at": 9223372036854775808})" << asMerged << asMerged;
        // Left: the line's amount (price times quantity) is beyond its total's field.
        QTest::newRow("amount past 2^31") << "a" << R"({"menu_price": 2000000000, "quantity": 2, "total": 2000000000})"
                                          << asMerged << asMerged;
        // Spread: each line's share is the rule's part of its own amount.
        QTest::newRow("price at 2^31 - 1") << "a" << R"({"menu_price": 2147483647, "total": 2147483647})"
                                           << settledLine(2147483647, percentOf(10, 2147483647))
                                           << settledLine(3000, percentOf(10, 3000));
        QTest::newRow("lines summing past 2^31")
            << "a" << R"({"menu_price": 2000000000, "total": 2000000000})"
            << settledLine(2000000000, percentOf(10, 2000000000)) << settledLine(3000, percentOf(10, 3000));
        QTest::newRow("quantity as a fraction") << "a" << R"({"quantity": 1.5, "total": 1500})"
                                                << settledLine(1500, percentOf(10, 1500))
                                                << settledLine(3000, percentOf(10, 3000));
        QTest::newRow("total null") << "a" << R"({"total": null})" << settledLine(1000, 100)
                                    << settledLine(3000, 300);
        // A 64-bit field holds any whole number below 2^63, and keeps it exactly.
        QTest::newRow("rule time 2^53 + 1") << "order" << R"({"discount_rule_at": 9007199254740993})"
                                            << settledLine(1000, 100) << settledLine(3000, 300);
        QTest::newRow("removal time 2^53 - 1 of line B")
            << "b" << R"({"deleted_at": 9007199254740991})" << settledLine(1000, 100) << settledLine(3000, 0);
        // A percent above 100 gives each line at most its whole amount.
        QTest::newRow("percent over 100") << "order" << R"({"discount_base_percent": 15000})" << settledLine(1000, 1000)
                                          << settledLine(3000, 3000);
        // A negative rule is no rule: the lines carry no share.
        QTest::newRow("negative percent") << "order" << R"({"discount_base_percent": -1000})" << settledLine(1000, 0)
                                          << settledLine(3000, 0);
        // A sum as large as the field holds: the lines take all they have.
        QTest::newRow("typed sum 2^31 - 1")
            << "order" << R"({"discount_base_percent": null, "discount_typed_sum": 2147483647, "discount_base_sum": 0})"
            << settledLine(1000, 1000) << settledLine(3000, 3000);
    }
    void anOrderAtTheLimitsIsLeftOrSettled()
    {
        QFETCH(QString, record);
        QFETCH(QString, changes);
        QFETCH(QString, expectA);
        QFETCH(QString, expectB);
        Point point;
        const qint64 at = QDateTime::currentSecsSinceEpoch() - 100;
        const OrderRows good = orderRows(QStringLiteral("o-good"), at);
        OrderRows edge = orderRows(QStringLiteral("o-edge"), at);
        QJsonObject &changed = record == QLatin1String("order") ? edge.order : record == QLatin1String("a") ? edge.a : edge.b;
        changed = merged(changed, object(changes));
        publish(point.tenant(), good);
        publish(point.tenant(), edge);
        QSignalSpy failures(&point.sync(), &BackSyncDBService::syncError);
        LogCapture log;
        point.sync().forceSyncAndWait();
        QCOMPARE(failures.count(), 0);
        QVERIFY(!Point::storedLastUpdate().isEmpty());
        checkSettled(point, good);
        // Each value is stored as it was sent, settled or not.
        const QString table = record == QLatin1String("order") ? QStringLiteral("order") : QStringLiteral("receipt_item");
        const QString uuid = record == QLatin1String("order") ? edge.uuid : edge.line(record.at(0).toLatin1());
        const QJsonObject sent = object(changes);
        for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
            if (expectA.isEmpty() || !QStringList{"total", "discount_receipt", "discount_base_sum"}.contains(it.key()))
                QVERIFY2(storedAsSent(table, uuid, it.key(), it.value()), qPrintable(it.key()));
        }
        const QList<LogCapture::Record> refused = log.matching(QStringLiteral("op=settleMoney order=\"o-edge\" status=error"));
        if (expectA.isEmpty()) {
            QCOMPARE(refused.size(), 1);
            QCOMPARE(point.journalled(edge.records()), 0);
            // As the reply wrote them: each stored value as it was sent.
            QCOMPARE(scalar("SELECT quote(total) FROM receipt_item WHERE uuid = 'o-edge-b'").toString(), QStringLiteral("3000"));
            QVERIFY(scalar("SELECT discount_receipt FROM receipt_item WHERE uuid = 'o-edge-b'").isNull());
            QVERIFY(scalar("SELECT discount_amount FROM receipt WHERE uuid = 'o-edge-r'").isNull());
            return;
        }
        QCOMPARE(refused.size(), 0);
        QCOMPARE(Point::line(edge.line('a')), expectA);
        QCOMPARE(Point::line(edge.line('b')), expectB);
        const auto share = [](const QString &line) { return line.section(QLatin1Char('/'), 1).toLongLong(); };
        QCOMPARE(scalar("SELECT IFNULL(discount_amount, 0) FROM receipt WHERE uuid = 'o-edge-r'").toLongLong(),
                 share(expectA) + share(expectB));
    }

    // An order staff may no longer change (paid, closed, removed) is left
    // exactly as the reply wrote it: no settle writes, no journal rows; the
    // other order of the pass is settled.
    void anOrderStaffMayNotChangeIsLeftAsMerged_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::newRow("paid") << R"({"is_paid": true})";
        QTest::newRow("closed") << R"({"is_closed": true, "closed_at": 1700000000})";
        QTest::newRow("removed") << R"({"deleted_at": 1700000000})";
    }
    void anOrderStaffMayNotChangeIsLeftAsMerged()
    {
        QFETCH(QString, changes);
        Point point;
        const qint64 at = QDateTime::currentSecsSinceEpoch() - 100;
        const OrderRows good = orderRows(QStringLiteral("o-good"), at);
        OrderRows done = orderRows(QStringLiteral("o-done"), at);
        done.order = merged(done.order, object(changes));
        publish(point.tenant(), good);
        publish(point.tenant(), done);
        point.sync().forceSyncAndWait();
        checkSettled(point, good);
        QCOMPARE(point.journalled(done.records()), 0);
        QCOMPARE(Point::line(done.line('a')), QStringLiteral("1000/0"));
        QCOMPARE(Point::line(done.line('b')), QStringLiteral("3000/0"));
        QVERIFY(scalar("SELECT discount_amount FROM receipt WHERE uuid = 'o-done-r'").isNull());

        // This terminal removed line B; the back office then brings a later
        // live copy of it (a comment typed elsewhere). The copy keeps the
        // removal, and so joined, B becomes a version of its own, journalled
        // once, as it was merged; nothing else of the order is written.
        const qint64 removedAt = at + 10;
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE receipt_item SET deleted_at = ?, updated_at = ? WHERE uuid = ?"), false,
                                {removedAt, removedAt, done.line('b')});
        point.tenant().upsertRow(QStringLiteral("receipt_item"),
                                 merged(done.b, {{"comment", "later"}, {"updated_at", at + 20}}),
                                 QDateTime::currentSecsSinceEpoch());
        point.sync().forceSyncAndWait();
        QCOMPARE(scalar("SELECT deleted_at || '/' || comment FROM receipt_item WHERE uuid = 'o-done-b'").toString(),
                 QStringLiteral("%1/later").arg(removedAt));
        QCOMPARE(point.journalled({done.line('b')}), 1);
        const QJsonObject body = object(
            scalar(QStringLiteral("SELECT body FROM sync WHERE entity_uuid = ?"), {done.line('b')}).toString());
        QCOMPARE(body.value(QLatin1String("deleted_at")).toInteger(), removedAt);
        QCOMPARE(body.value(QLatin1String("total")).toInteger(), 3000);
        QCOMPARE(point.journalled({done.uuid, done.receiptUuid(), done.line('a')}), 0);
        QCOMPARE(Point::line(done.line('a')), QStringLiteral("1000/0"));
    }

    // The reply's end transaction fails after its batches were written (the
    // database refuses its time): the time is not stored, nothing of the
    // settle is, and the next exchange, which brings the same rows, settles
    // them. Here the back office holds a later version of the order (another
    // terminal's, typed on an older rule: 500 off, its lines carrying 125
    // and 375) while this terminal holds the later rule, 10 %: the join keeps
    // the 10 %, and after the retry both this terminal and the back office
    // hold it, with lines carrying 10 % of their prices.
    void aFailedSettleIsSettledByTheNextExchange()
    {
        Point point;
        const qint64 at = QDateTime::currentSecsSinceEpoch() - 100;
        const OrderRows first = orderRows(QStringLiteral("o-retry"), at);
        publish(point.tenant(), first);
        point.sync().forceSyncAndWait();
        // Its settle's journal rows sent: the back office holds the 10 % too.
        point.sync().forceSyncAndWait();
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
        QVERIFY(!Point::storedLastUpdate().isEmpty());

        const qint64 later = at + 20;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        point.tenant().upsertRow(QStringLiteral("order"),
                                 merged(first.order, {{"discount_base_percent", QJsonValue()},
                                                      {"discount_typed_sum", 500},
                                                      {"discount_base_sum", 500},
                                                      {"discount_rule_at", at - 50},
                                                      {"comment", "elsewhere"},
                                                      {"updated_at", later}}),
                                 now);
        point.tenant().upsertRow(QStringLiteral("receipt"),
                                 merged(first.receipt, {{"discount_amount", 500}, {"updated_at", later}}), now);
        point.tenant().upsertRow(QStringLiteral("receipt_item"),
                                 merged(first.a, {{"discount_receipt", 125}, {"total", 875}, {"updated_at", later}}), now);
        point.tenant().upsertRow(QStringLiteral("receipt_item"),
                                 merged(first.b, {{"discount_receipt", 375}, {"total", 2625}, {"updated_at", later}}), now);

        // A time no reply brings: whether an exchange stored its time is seen
        // even within the second of the last one.
        const QString storedTime = QStringLiteral("1");
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE config SET value = ? WHERE key = 'last_update'"), false, {storedTime});
        AsyncSQLQuery::execSync(QStringLiteral("CREATE TRIGGER refuse_time BEFORE INSERT ON config WHEN NEW.key = 'last_update' "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                                false);
        point.sync().forceSyncAndWait();
        // The batches are written; the settle and the time are not.
        QCOMPARE(Point::storedLastUpdate(), storedTime);
        QCOMPARE(scalar("SELECT comment FROM `order` WHERE uuid = 'o-retry'").toString(), QStringLiteral("elsewhere"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
        AsyncSQLQuery::execSync(QStringLiteral("DROP TRIGGER refuse_time"), false);

        // The retry, then the journal it wrote is sent.
        for (int exchange = 0; exchange < 3; ++exchange)
            point.sync().forceSyncAndWait();
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0").toInt(), 0);
        QVERIFY(Point::storedLastUpdate() != storedTime);
        const auto officeRow = [&](const QString &table, const QString &uuid) {
            for (const QJsonObject &row : point.tenant().rows(table))
                if (row.value(QLatin1String("uuid")).toString() == uuid)
                    return row;
            return QJsonObject();
        };
        // Here and at the back office alike: the 10 % typed last, 10 % of each price on the lines.
        const QJsonObject order = officeRow(QStringLiteral("order"), first.uuid);
        QCOMPARE(order.value(QLatin1String("discount_base_percent")).toInteger(), 1000);
        QCOMPARE(order.value(QLatin1String("discount_typed_sum")).toInteger(), 0);
        QCOMPARE(scalar("SELECT discount_base_percent FROM `order` WHERE uuid = 'o-retry'").toInt(), 1000);
        QCOMPARE(officeRow(QStringLiteral("receipt_item"), first.line('a')).value(QLatin1String("discount_receipt")).toInteger(),
                 percentOf(10, 1000));
        QCOMPARE(officeRow(QStringLiteral("receipt_item"), first.line('b')).value(QLatin1String("discount_receipt")).toInteger(),
                 percentOf(10, 3000));
        QCOMPARE(officeRow(QStringLiteral("receipt"), first.receiptUuid()).value(QLatin1String("discount_amount")).toInteger(),
                 percentOf(10, 1000) + percentOf(10, 3000));
        checkSettled(point, first);
    }

    // A flow on this terminal changes the order after the reply's batches are
    // written and before its settle: the back office brought another
    // terminal's 10 % on order 5001 (a line of 42000, one of 2 x 11000); here staff add a
    // line of 11000, or type 5000 off. The settle decides from the stored
    // rows: the flow's line stays with its version, a rule typed here is the
    // later one and holds, and the money adds up from the catalogue prices.
    void aFlowBetweenTheBatchesAndTheSettleStays_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("percent"); // the rule that holds after: a whole percent, or
        QTest::addColumn<int>("sum");     // a sum typed
        QTest::newRow("a line added") << "create_receipt_item" << R"({"id": 2, "qty": 1})" << 3 << 10 << 0;
        QTest::newRow("a rule typed") << "change_free_discount_receipt" << R"({"type": "sum", "value": 5000})" << 2 << 0
                                      << 5000;
    }
    void aFlowBetweenTheBatchesAndTheSettleStays()
    {
        QFETCH(QString, flow);
        QFETCH(QString, args);
        QFETCH(int, lines);
        QFETCH(int, percent);
        QFETCH(int, sum);
        const QString order5001 = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");
        Point point;
        AppCore &core = point.app.core();
        point.sync().forceSyncAndWait();
        // The emulator's order is paid and its receipt of a type the rules
        // leave alone: this terminal takes them as an unpaid order with a full receipt.
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE `order` SET is_paid = 0"), false);
        AsyncSQLQuery::execSync(QStringLiteral("UPDATE receipt SET is_paid = 0, type = 'full'"), false);
        User user;
        user.id = 5;
        user.access = QString(30, QLatin1Char('a'));
        point.app.env().user.set(user);
        QCOMPARE(runFlow(core, QStringLiteral("select_order"), {{"uuid", order5001}}), QString());

        const qint64 typedAt = QDateTime::currentSecsSinceEpoch() - 10;
        point.tenant().upsertRow(QStringLiteral("order"),
                                 merged(storedRow(QStringLiteral("order"), order5001),
                                        {{"discount_base_percent", 1000}, {"discount_rule_at", typedAt},
                                         {"is_paid", false}, {"updated_at", typedAt}}),
                                 QDateTime::currentSecsSinceEpoch());
        PausingApi api;
        point.office.signIn(api);
        BackSyncDBService sync(&api, &point.app.env());
        QString flowFailure = QStringLiteral("not run");
        api.between = [&] {
            // The batch holds the back office's 10 %.
            if (storedRow(QStringLiteral("order"), order5001).value(QLatin1String("discount_base_percent")).toInt() == 1000)
                flowFailure = runFlow(core, flow, object(args));
        };
        sync.forceSyncAndWait();
        QCOMPARE(flowFailure, QString());
        sync.stop();

        const QHash<int, qint64> prices{{1, 42000}, {2, 11000}, {3, 35000}};
        QSqlQuery rows = AsyncSQLQuery::execSync(
            QStringLiteral("SELECT i.uuid, i.menu_id, i.quantity, IFNULL(i.total, 0), IFNULL(i.discount_receipt, 0), "
                           "(SELECT COUNT(*) FROM sync s WHERE s.entity_uuid = i.uuid) FROM receipt_item i "
                           "JOIN receipt r ON r.uuid = i.receipt_uuid WHERE r.order_uuid = ? AND IFNULL(i.deleted_at, 0) = 0"),
            false, {order5001});
        qint64 amounts = 0;
        qint64 shares = 0;
        int count = 0;
        while (rows.next()) {
            const qint64 amount = qint64(prices.value(rows.value(1).toInt()) * rows.value(2).toDouble());
            const qint64 share = rows.value(4).toLongLong();
            QVERIFY2(rows.value(3).toLongLong() + share == amount, qPrintable(rows.value(0).toString()));
            if (percent != 0)
                QCOMPARE(share, percentOf(percent, amount));
            // Every line was written here (the flow's line, the settle's shares): each has its version journalled.
            QVERIFY2(rows.value(5).toInt() > 0, qPrintable(rows.value(0).toString()));
            amounts += amount;
            shares += share;
            ++count;
        }
        QCOMPARE(count, lines);
        QCOMPARE(shares, percent != 0 ? percentOf(percent, amounts) : qint64(sum));
        QCOMPARE(scalar("SELECT SUM(discount_amount) FROM receipt WHERE order_uuid = ?", {order5001}).toLongLong(), shares);
        QCOMPARE(scalar("SELECT IFNULL(discount_base_percent, 0) || '/' || IFNULL(discount_typed_sum, 0) FROM `order` "
                        "WHERE uuid = ?", {order5001})
                     .toString(),
                 QStringLiteral("%1/%2").arg(percent * 100).arg(sum));
    }

    // The back-office service stopped, or destroyed, while a reply of many
    // orders is being written or settled on the pool: nothing crashes, the
    // quit ends within a bound, and the reply's end is stored whole or not
    // at all: with its time every order is settled, without it none is (the
    // batches before stay) and the next exchange settles them all.
    void aQuitDuringTheReplyLeavesItWholeOrUndone_data()
    {
        QTest::addColumn<QString>("moment"); // the table whose signal the quit follows
        QTest::addColumn<bool>("destroy");
        for (const bool destroy : {false, true}) {
            const char *how = destroy ? "destroyed" : "stopped";
            QTest::addRow("%s as the orders arrive", how) << "tableSyncing order" << destroy;
            QTest::addRow("%s as the lines are written", how) << "tableSyncing receipt_item" << destroy;
            QTest::addRow("%s as the settle begins", how) << "tableSynced receipt_item" << destroy;
        }
    }
    void aQuitDuringTheReplyLeavesItWholeOrUndone()
    {
        QFETCH(QString, moment);
        QFETCH(bool, destroy);
        constexpr int Orders = 400;
        Point point;
        const qint64 at = QDateTime::currentSecsSinceEpoch() - 100;
        for (int n = 0; n < Orders; ++n)
            publish(point.tenant(), orderRows(QStringLiteral("o-%1").arg(n, 4, 10, QLatin1Char('0')), at));
        const auto settled = [] {
            return scalar("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'o-%-a' AND discount_receipt = 100").toInt();
        };

        auto sync = std::make_unique<BackSyncDBService>(point.app.core().kvApi(), &point.app.env());
        const QString signal = moment.section(QLatin1Char(' '), 0, 0);
        const QString table = moment.section(QLatin1Char(' '), 1);
        bool reached = false;
        const auto watch = [&](const QString &named) { reached = reached || named == table; };
        if (signal == QLatin1String("tableSyncing"))
            connect(sync.get(), &ISyncDBService::tableSyncing, this, watch);
        else
            connect(sync.get(), &ISyncDBService::tableSynced, this, watch);
        QSignalSpy finished(sync.get(), &ISyncDBService::syncFinished);
        sync->forceSync();
        QVERIFY(QTest::qWaitFor([&] { return reached; }, 30000));
        QElapsedTimer quit;
        quit.start();
        if (destroy)
            sync.reset();
        else
            sync->stop();
        QVERIFY2(quit.elapsed() < 20000, qPrintable(QString::number(quit.elapsed())));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // A stopped exchange reports no success, whatever of it was stored.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(settled(), Point::storedLastUpdate().isEmpty() ? 0 : Orders);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid LIKE 'o-%'").toInt() > 0, settled() == Orders);
        sync.reset();

        point.sync().forceSyncAndWait();
        QCOMPARE(settled(), Orders);
        QVERIFY(!Point::storedLastUpdate().isEmpty());
    }

    // A peer's change set brings a later version of a line of order o-1 (lines
    // of 7 and 10 typed here under a 10 % rule) with a value its field cannot
    // hold: the row is refused and counted, and nothing is written, neither
    // the line nor its order's money, nor a journal row. A NaN or an infinity
    // cannot come as JSON text (the message is unreadable whole); handed over
    // as a value, it is refused the same.
    void aPeersValueItsFieldCannotHoldIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("price past 2^31") << "menu_price" << QJsonValue(qint64(1) << 31);
        QTest::newRow("price below -2^31") << "menu_price" << QJsonValue(-(qint64(1) << 31) - 1);
        QTest::newRow("price 2^53 + 1") << "menu_price" << QJsonValue((qint64(1) << 53) + 1);
        QTest::newRow("price as a fraction") << "menu_price" << QJsonValue(1000.5);
        QTest::newRow("share as text") << "discount_receipt" << QJsonValue(QStringLiteral("some"));
        QTest::newRow("quantity NaN") << "quantity" << QJsonValue(qQNaN());
        QTest::newRow("quantity infinite") << "quantity" << QJsonValue(qInf());
        QTest::newRow("quantity as text") << "quantity" << QJsonValue(QStringLiteral("1"));
        QTest::newRow("a flag of 2") << "is_writeoff" << QJsonValue(2);
        QTest::newRow("a removal past 2^63") << "deleted_at" << QJsonValue(0x1p63);
        QTest::newRow("a time past 2^63") << "updated_at" << QJsonValue(1e19);
    }
    void aPeersValueItsFieldCannotHoldIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        MoneyPoint point;
        QString line;
        QString ten;
        QVERIFY(tenPercentOff(point, &line, &ten));
        QCOMPARE(Point::line(line), settledLine(1000, percentOf(10, 1000)));
        const QMap<QString, QString> before = point.dump();
        const qint64 refused = RefusalTally::memberMessages().counted(QStringLiteral("row-refused"));

        QJsonObject row{{"uuid", line}, {"updated_at", QDateTime::currentSecsSinceEpoch() + 5}};
        row.insert(key, value);
        IncomingChanges changes(&point.bench().env(), point.bench().core().logic());
        QCOMPARE(failureText(changes.take({{"receipt_item", QJsonArray{row}}})), QString());
        FlowBench::settle();
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("row-refused")), refused + 1);
        const QMap<QString, QString> after = point.dump();
        QVERIFY2(after == before, qPrintable(MoneyPoint::difference(before, after)));
    }

    // A peer's change set makes order o-1 (lines of 7 and 10 typed here under
    // a 10 % rule) one staff may no longer change, and brings a line of its
    // own without a share: the order is left exactly as merged, the peer's
    // line as it was sent, the lines typed here with their 10 %, and the
    // settle writes nothing and journals nothing.
    void aPeerPassLeavesAnOrderStaffMayNotChangeAsMerged_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::newRow("paid") << R"({"is_paid": true})";
        QTest::newRow("closed") << R"({"is_closed": true, "closed_at": 1700000000})";
        QTest::newRow("removed") << R"({"deleted_at": 1700000000})";
    }
    void aPeerPassLeavesAnOrderStaffMayNotChangeAsMerged()
    {
        QFETCH(QString, changes);
        MoneyPoint point;
        QString seven;
        QString ten;
        QVERIFY(tenPercentOff(point, &seven, &ten));
        const QString receipt = point.scalar("SELECT receipt_uuid FROM receipt_item WHERE uuid = ?", {seven}).toString();
        const int journalled = point.bench().journalCount();

        const qint64 later = QDateTime::currentSecsSinceEpoch() + 5;
        QJsonObject order = object(changes);
        order.insert("uuid", "o-1");
        order.insert("updated_at", later);
        const QJsonObject peerLine{{"uuid", "peer-line"}, {"receipt_uuid", receipt}, {"menu_id", 7},
                                   {"menu_price", 1000},  {"price", 1000},           {"quantity", 1},
                                   {"total", 1000},       {"created_at", later},     {"updated_at", later}};
        IncomingChanges incoming(&point.bench().env(), point.bench().core().logic());
        QCOMPARE(failureText(incoming.take({{"order", QJsonArray{order}}, {"receipt_item", QJsonArray{peerLine}}})),
                 QString());
        FlowBench::settle();

        for (auto it = order.constBegin(); it != order.constEnd(); ++it) {
            if (it.key() != QLatin1String("uuid"))
                QCOMPARE(point.scalar(QStringLiteral("SELECT `%1` FROM `order` WHERE uuid = 'o-1'").arg(it.key()))
                             .toLongLong(),
                         it.value().toInteger(it.value().toBool()));
        }
        QCOMPARE(Point::line(QStringLiteral("peer-line")), QStringLiteral("1000/0"));
        QCOMPARE(Point::line(seven), settledLine(1000, percentOf(10, 1000)));
        QCOMPARE(Point::line(ten), settledLine(50, percentOf(10, 50)));
        QCOMPARE(point.scalar("SELECT discount_amount FROM receipt WHERE uuid = ?", {receipt}).toLongLong(),
                 percentOf(10, 1000) + percentOf(10, 50));
        QCOMPARE(point.bench().journalCount(), journalled);
    }

    // A receipt rule typed and a line added on this terminal, dispatched back
    // to back with a peer's change set for the same order between them (no
    // event-loop turn): the peer's set carries a line of its own and a sum
    // rule of 300 it typed earlier. After quiet, the 10 % typed here, the
    // later rule, holds, and every live line carries 10 % of its price.
    void flowsBesideAPeerPassAddUp_data()
    {
        QTest::addColumn<bool>("ruleFirst");
        QTest::newRow("rule, peer pass, line") << true;
        QTest::newRow("line, peer pass, rule") << false;
    }
    void flowsBesideAPeerPassAddUp()
    {
        QFETCH(bool, ruleFirst);
        MoneyPoint point;
        FlowBench &bench = point.bench();
        QVERIFY(point.run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        QVERIFY(point.run("create_receipt_item", {{"id", 10}, {"qty", 1}}).ok);
        const QString receipt = point.scalar("SELECT receipt_uuid FROM receipt_item LIMIT 1").toString();
        const qint64 earlier = QDateTime::currentSecsSinceEpoch() - 5;
        QJsonObject order = storedRow(QStringLiteral("order"), QStringLiteral("o-1"));
        order = merged(order, {{"discount_base_percent", QJsonValue()}, {"discount_typed_sum", 300},
                               {"discount_base_sum", 300}, {"discount_rule_at", earlier}, {"updated_at", earlier}});
        const QJsonObject peerLine{{"uuid", "peer-line"},     {"receipt_uuid", receipt}, {"menu_id", 7},
                                   {"menu_price", 1000},      {"price", 700},            {"quantity", 1},
                                   {"total", 700},            {"discount_receipt", 300},
                                   {"created_at", earlier},   {"updated_at", earlier}};
        IncomingChanges changes(&bench.env(), bench.core().logic());
        changes.setJournal(IncomingChanges::backOfficeJournal(&bench.env().syncModel));
        const auto rule = [&] {
            return bench.start("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}});
        };
        const auto line = [&] { return bench.start("create_receipt_item", {{"id", 8}, {"qty", 1}}); };
        QFuture<FlowResult> first = ruleFirst ? rule() : line();
        QFuture<void> taken = changes.take({{"order", QJsonArray{order}}, {"receipt_item", QJsonArray{peerLine}}});
        QFuture<FlowResult> second = ruleFirst ? line() : rule();
        QVERIFY(FlowBench::await(first).ok);
        QCOMPARE(failureText(taken), QString());
        QVERIFY(FlowBench::await(second).ok);
        FlowBench::settle();

        QCOMPARE(point.scalar("SELECT discount_base_percent || '/' || IFNULL(discount_typed_sum, 0) FROM `order` "
                              "WHERE uuid = 'o-1'").toString(),
                 QStringLiteral("1000/0"));
        // Positions 7 (1000), 10 (50), the peer's 7 (1000) and 8 (1000): 10 % of each.
        QSqlQuery lines = AsyncSQLQuery::execSync(
            QStringLiteral("SELECT menu_id, quantity, IFNULL(total, 0), IFNULL(discount_receipt, 0) FROM receipt_item "
                           "WHERE deleted_at IS NULL OR deleted_at = 0 ORDER BY uuid"),
            false);
        const QHash<int, qint64> prices{{7, 1000}, {8, 1000}, {10, 50}};
        qint64 shares = 0;
        int count = 0;
        while (lines.next()) {
            const qint64 amount = qint64(prices.value(lines.value(0).toInt()) * lines.value(1).toDouble());
            const qint64 share = lines.value(3).toLongLong();
            QCOMPARE(lines.value(2).toLongLong() + share, amount);
            QCOMPARE(share, percentOf(10, amount));
            shares += share;
            ++count;
        }
        QCOMPARE(count, 4);
        QCOMPARE(shares, percentOf(10, 3050));
        // Each receipt (8 is of another legal entity) holds its lines' shares.
        QCOMPARE(point.scalar("SELECT COUNT(*) FROM receipt r WHERE IFNULL(r.discount_amount, 0) != (SELECT "
                              "IFNULL(SUM(i.discount_receipt), 0) FROM receipt_item i WHERE i.receipt_uuid = r.uuid)")
                     .toInt(),
                 0);
        QCOMPARE(point.scalar("SELECT SUM(discount_amount) FROM receipt").toLongLong(), shares);
    }
};

KV_TEST_GUILESS_MAIN(TestOrderMoneyEdges)
#include "tst_ordermoneyedges.moc"
