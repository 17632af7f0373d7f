#include "appcore/appcore.h"
#include "selectionreader.h"
#include "backofficefixture.h"
#include "flowbench.h"
#include "heldclock.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include "appcore/flowfactory.h"
#include "flows/booking/bookingtableflow.h"
#include "logic/logicservice.h"
#include "services/kvapi/kvapi.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/backsyncdbservice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include "entities/user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace FlowRecords;
using Fault = BackOfficeEmulator::Fault;

namespace {

const QRegularExpression BookingTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00$)");
const QString Orders = QStringLiteral("/v1/orders");


QJsonObject bodyOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The back-office service, telling when a direct request has been issued: the
// calling thread is then done with the client.
class IssuingBackSync : public BackSyncDBService
{
public:
    using BackSyncDBService::BackSyncDBService;
    QFuture<QJsonObject> httpRequestFuture(const QJsonObject &request) override
    {
        QFuture<QJsonObject> reply = BackSyncDBService::httpRequestFuture(request);
        issued = true;
        return reply;
    }
    std::atomic<bool> issued{false};
};

} // namespace

// The four booking flows against the back-office emulator: what is sent, what
// is stored, and that a refusal, a stall or a failed local write leaves
// nothing half-written.
class TestBookingFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackOfficeFixture> m_office;
    std::unique_ptr<FlowBench> m_bench;

    BackOfficeEmulator &emulator() { return m_office->emulator(); }
    QList<HttpRequest> orderCalls()
    {
        QList<HttpRequest> calls;
        for (const HttpRequest &request : emulator().requests()) {
            if (request.path.startsWith("/terminal" + Orders))
                calls << request;
        }
        return calls;
    }
    // The calls on the orders resource in the emulator's record file, in order.
    static QList<QJsonObject> recordedOrderCalls(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QJsonObject> calls;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            if (call.value("kind").toString() == "rest" && call.value("path").toString().startsWith("/terminal" + Orders))
                calls << call;
        }
        return calls;
    }
    int count(const QString &table) { return m_bench->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(); }
    QVariant value(const QString &table, const QString &uuid, const QString &column)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM `%2` WHERE uuid = ?").arg(column, table), {uuid});
    }
    // Booking b-1 of order o-1 (no shift) on tables A and B, with a deleted link to C;
    // the back office holds the order.
    void storeBooking(const QString &shift = QString())
    {
        Order o = order("o-1", "closed");
        o.shift_uuid = shift;
        o.number = QString();
        m_bench->store(o);
        TableBooking booking;
        booking.uuid = "b-1";
        booking.order_uuid = "o-1";
        booking.number_guests = 2;
        booking.setCreatedAt("2024-01-01T10:00:00.000+00:00");
        booking.setUpdatedAt("2024-01-01T10:00:00.000+00:00");
        m_bench->store(booking);
        QList<TableBookingToTable> links;
        for (const char *table : {"A", "B", "C"}) {
            TableBookingToTable link;
            link.uuid = QStringLiteral("l-") + QLatin1String(table);
            link.table_booking_uuid = "b-1";
            link.table_uuid = QLatin1String(table);
            link.setCreatedAt("2024-01-01T10:00:00.000+00:00");
            link.setUpdatedAt("2024-01-01T10:00:00.000+00:00");
            links << link;
        }
        links.last().deleted_at = "2024-01-02T10:00:00.000+00:00";
        m_bench->store(links);
        emulator().tenant().createResource("orders", {{"uuid", "o-1"}});
    }
    QJsonObject bookingArgs(const QJsonObject &fields)
    {
        return {{"booking", fields}};
    }
    // The back office's copy of the order, empty when it holds none.
    QJsonObject backOfficeOrder(const QString &uuid)
    {
        for (const QJsonObject &order : emulator().tenant().resource("orders")) {
            if (order.value("uuid").toString() == uuid)
                return order;
        }
        return {};
    }
    void failBookingWrites() { m_bench->exec("CREATE TRIGGER no_booking BEFORE INSERT ON table_booking BEGIN SELECT RAISE(ABORT, 'disk'); END"); }
    void mendBookingWrites() { m_bench->exec("DROP TRIGGER no_booking"); }
    int queuedCalls(const QString &order)
    {
        return m_bench->scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0 AND entity_uuid = ?", {order}).toInt();
    }
    void refuseOrders(const QByteArray &kind)
    {
        if (kind == "refused")
            emulator().addCollectionFault(Orders, Fault::reply(422, R"({"message":"Стол занят"})"));
        else
            emulator().addCollectionFault(Orders, Fault::hang());
    }

private Q_SLOTS:
    void init()
    {
        m_office = std::make_unique<BackOfficeFixture>();
        m_bench = std::make_unique<FlowBench>();
        User user = m_bench->env().user.get();
        user.id = 3;
        user.access = QString(30, QLatin1Char('a'));
        m_bench->env().user.set(user);
        m_office->signIn(*m_bench->core().kvApi());
        m_bench->core().kvApi()->setRestTimeoutMs(400);
        m_bench->openShift();
        emulator().clearRequests();
        m_bench->clearSeen();
    }
    void cleanup()
    {
        m_bench->core().backSync()->stop();
        m_bench.reset();
        m_office.reset();
    }

    // A new booking on two tables: one POST whose links carry the uuids that
    // are stored; the order's times in the request are UTC+3 without a zone,
    // the booking's are UTC with "+00:00"; the order is journalled as sent;
    // the order becomes the selected one because of "is_advance".
    void newBookingIsSentThenStored()
    {
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "booking_table_flow",
            bookingArgs({{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}, QJsonObject{{"table_uuid", "B"}, {"x", 1}}}},
                         {"number_guests", "4"}, {"start_at", "2025-03-01 19:00"}, {"min_order_amount", 1500},
                         {"client_uuid", "c-1"}, {"comment", "У окна"}, {"name", "Анна"}, {"is_advance", true}}));
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QList<HttpRequest> calls = orderCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QByteArray("POST"));
        QCOMPARE(calls.first().path, "/terminal" + Orders);
        const QJsonObject sent = bodyOf(calls.first());
        QVERIFY(!sent.contains("type_operation"));
        const QString orderUuid = sent.value("uuid").toString();
        const QJsonObject booking = sent.value("tableBooking").toObject();
        const QJsonArray links = booking.value("tableBookingToTables").toArray();
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.at(1).toObject().value("x").toInt(), 1);

        QCOMPARE(value("order", orderUuid, "status").toString(), "created");
        QCOMPARE(value("order", orderUuid, "source").toString(), "local");
        QCOMPARE(value("order", orderUuid, "source_type").toString(), "self");
        QCOMPARE(value("order", orderUuid, "client_uuid").toString(), "c-1");
        QCOMPARE(value("order", orderUuid, "number_guests").toInt(), 4);
        QVERIFY(value("order", orderUuid, "shift_uuid").toString().isEmpty());
        const qint64 created = value("order", orderUuid, "created_at").toLongLong();
        QCOMPARE(sent.value("created_at").toString(),
                 QDateTime::fromSecsSinceEpoch(created, Qt::UTC).addSecs(10800).toString("yyyy-MM-dd HH:mm:ss"));

        const QString bookingUuid = booking.value("uuid").toString();
        QCOMPARE(value("table_booking", bookingUuid, "order_uuid").toString(), orderUuid);
        QCOMPARE(value("table_booking", bookingUuid, "number_guests").toInt(), 4);
        QCOMPARE(value("table_booking", bookingUuid, "min_order_amount").toInt(), 1500);
        QVERIFY(!booking.contains("client_uuid"));
        QVERIFY(BookingTime.match(booking.value("created_at").toString()).hasMatch());
        QCOMPARE(value("table_booking", bookingUuid, "created_at").toString(), booking.value("created_at").toString());
        for (const QJsonValue &link : links)
            QCOMPARE(value("table_booking_to_table", link.toObject().value("uuid").toString(), "table_booking_uuid").toString(),
                     bookingUuid);
        // The order is journalled for the peers at the version the back office was sent.
        const QList<Sync> journalled = m_bench->journal(orderUuid);
        QCOMPARE(journalled.size(), 1);
        QCOMPARE(m_bench->journalCount(), 1);
        const qint64 version = value("order", orderUuid, "updated_at").toLongLong();
        QCOMPARE(journalled.first().body.value("updated_at").toInteger(), version);
        QCOMPARE(sent.value("updated_at").toString(),
                 QDateTime::fromSecsSinceEpoch(version, Qt::UTC).addSecs(10800).toString("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(selectedIn(m_bench->env()).uuid, orderUuid);
        FlowBench::settle();
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order", "table_booking", "table_booking_to_table"}}));
    }

    // A change keeps A, soft-deletes B and adds C (whose old link stays
    // deleted); the PATCH carries A as stored and C new, not B; the order's
    // status goes back to the first active one; a JSON number of guests is taken.
    void changeKeepsAddsAndDropsTables()
    {
        storeBooking();
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "booking_table_flow",
            bookingArgs({{"uuid", "b-1"}, {"number_guests", 4},
                         {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}, QJsonObject{{"table_uuid", "C"}}}}}));
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QList<HttpRequest> calls = orderCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QByteArray("PATCH"));
        QCOMPARE(calls.first().path, "/terminal" + Orders + "/o-1");
        const QJsonArray links = bodyOf(calls.first()).value("tableBooking").toObject().value("tableBookingToTables").toArray();
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.at(0).toObject().value("uuid").toString(), "l-A");
        const QString newC = links.at(1).toObject().value("uuid").toString();
        QVERIFY(newC != "l-C" && newC.size() == 36);

        QCOMPARE(value("table_booking_to_table", "l-A", "updated_at").toString(), "2024-01-01T10:00:00.000+00:00");
        QVERIFY(value("table_booking_to_table", "l-A", "deleted_at").isNull());
        QVERIFY(BookingTime.match(value("table_booking_to_table", "l-B", "deleted_at").toString()).hasMatch());
        QCOMPARE(value("table_booking_to_table", "l-C", "deleted_at").toString(), "2024-01-02T10:00:00.000+00:00");
        QCOMPARE(value("table_booking_to_table", newC, "table_uuid").toString(), "C");
        // A number of guests sent as a JSON number is taken as sent.
        QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 4);
        QCOMPARE(value("order", "o-1", "status").toString(), "created");
        QVERIFY(selectedIn(m_bench->env()).uuid.isEmpty());
    }

    // An unknown, a quoted or a deleted booking is refused before anything is
    // sent: never a PATCH of "/orders/".
    void changeOfUnknownBookingIsRefused_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("description");
        QTest::newRow("unknown") << "nope" << "Не найдено бронирование";
        QTest::newRow("quoted") << "b-1' OR '1'='1" << "Не найдено бронирование";
        QTest::newRow("deleted") << "b-deleted" << "Бронирование удалено";
    }
    void changeOfUnknownBookingIsRefused()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, description);
        storeBooking();
        m_bench->exec("INSERT INTO table_booking (uuid, order_uuid, deleted_at, created_at, updated_at) "
                      "VALUES ('b-deleted', 'o-1', 'x', 'x', 'x')");
        LogCapture log;
        const FlowBench::Outcome outcome =
            m_bench->dispatch("booking_table_flow", bookingArgs({{"uuid", uuid}, {"number_guests", "3"}}));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Не удалось сохранить бронирование");
        QCOMPARE(outcome.description, description);
        QVERIFY(orderCalls().isEmpty());
        QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 2);
        QCOMPARE(log.matching("[FLOW][BOOKINGTABLE] status=error").size(), 1);
    }

    // A back office that refuses or stalls: the failure is the answer, and
    // nothing is stored or queued. While it stalls no write lock is held.
    void backOfficeRefusalOrStallStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("refused") << QByteArray("refused");
        QTest::newRow("stalled") << QByteArray("stalled");
    }
    void backOfficeRefusalOrStallStoresNothing()
    {
        QFETCH(QByteArray, kind);
        refuseOrders(kind);
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> running = m_bench->start(
            "booking_table_flow", bookingArgs({{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}}));
        QVERIFY(received.wait(5000));
        // Another writer goes ahead while the flow waits for the back office.
        m_bench->exec("INSERT INTO tap (id, name, created_at, updated_at) VALUES (1, 'Кран', 1, 1)");
        const FlowBench::Outcome outcome = FlowBench::await(running);
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.message.isEmpty());
        QCOMPARE(count("table_booking") + count("table_booking_to_table") + count("order"), 0);
        QCOMPARE(count("http_sync"), 0);
        FlowBench::settle();
        QVERIFY(m_bench->tablesChanged.isEmpty());
    }

    // The local write fails after the back office accepted: the booking is
    // rolled back and the deletion of the created order is queued; the
    // replay sends it, and the back office no longer holds the order.
    void failedLocalWriteQueuesCompensation()
    {
        m_bench->exec("CREATE TRIGGER no_booking BEFORE INSERT ON table_booking BEGIN SELECT RAISE(ABORT, 'disk'); END");
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "booking_table_flow", bookingArgs({{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}}));
        QVERIFY(!outcome.ok);
        const QString orderUuid = bodyOf(orderCalls().first()).value("uuid").toString();
        QCOMPARE(emulator().tenant().resource("orders").size(), 1);
        QCOMPARE(count("order") + count("table_booking_to_table"), 0);
        QCOMPARE(m_bench->scalar("SELECT entity_uuid FROM http_sync WHERE name = 'orders'").toString(), orderUuid);
        QCOMPARE(log.matching("op=compensate status=queued operation=\"delete\"").size(), 1);

        awaitFuture(m_bench->core().backSync()->httpSync(true));
        const QList<HttpRequest> calls = orderCalls();
        QCOMPARE(calls.last().method, QByteArray("DELETE"));
        QCOMPARE(calls.last().path, "/terminal" + Orders + "/" + orderUuid);
        QVERIFY(emulator().tenant().resource("orders").isEmpty());
    }

    // A change or a cancellation whose local write fails after the back
    // office accepted it queues the stored state: a PATCH back for a change,
    // a POST that creates the order again for a cancellation.
    void failedLocalWriteQueuesStoredState_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("operation");
        QTest::newRow("change") << "booking_table_flow"
                                << bookingArgs({{"uuid", "b-1"}, {"number_guests", "9"},
                                                {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}})
                                << "patch";
        QTest::newRow("cancel") << "delete_booking_table_flow" << QJsonObject{{"uuid", "b-1"}} << "post";
    }
    void failedLocalWriteQueuesStoredState()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(QString, operation);
        storeBooking();
        m_bench->exec("CREATE TRIGGER no_booking BEFORE INSERT ON table_booking BEGIN SELECT RAISE(ABORT, 'disk'); END");
        QVERIFY(!m_bench->dispatch(flow, args).ok);
        QCOMPARE(orderCalls().size(), 1);
        QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 2);
        QVERIFY(value("table_booking", "b-1", "deleted_at").isNull());
        QVERIFY(value("table_booking_to_table", "l-B", "deleted_at").isNull());
        const QJsonObject queued = QJsonDocument::fromJson(
            m_bench->scalar("SELECT body FROM http_sync WHERE name = 'orders' AND entity_uuid = 'o-1'").toByteArray()).object();
        QCOMPARE(queued.value("type_operation").toString(), operation);
        QVERIFY(!queued.contains("id"));
        const QJsonObject booking = queued.value("tableBooking").toObject();
        QCOMPARE(booking.value("number_guests").toInt(), 2);
        QCOMPARE(booking.value("tableBookingToTables").toArray().size(), 2);
    }

    // Staff retry a change or a cancellation whose local write failed, and the
    // retry succeeds before the replay of the compensating call: the call
    // queued by the failed attempt is dropped, so the replay sends nothing and
    // the back office keeps what staff did last (9 guests; the order deleted).
    // A cancellation retried after the back office already deleted the order
    // is not refused for the order it no longer has.
    void aRetryBeforeTheReplayIsWhatTheBackOfficeKeeps_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("change") << "booking_table_flow"
                                << bookingArgs({{"uuid", "b-1"}, {"number_guests", "9"},
                                                {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}});
        QTest::newRow("cancel") << "delete_booking_table_flow" << QJsonObject{{"uuid", "b-1"}};
    }
    void aRetryBeforeTheReplayIsWhatTheBackOfficeKeeps()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        const bool cancel = flow == "delete_booking_table_flow";
        storeBooking();
        failBookingWrites();
        QVERIFY(!m_bench->dispatch(flow, args).ok);
        QCOMPARE(queuedCalls("o-1"), 1);
        mendBookingWrites();

        const FlowBench::Outcome retry = m_bench->dispatch(flow, args);
        QVERIFY2(retry.ok, qPrintable(retry.message + " " + retry.description));
        QCOMPARE(queuedCalls("o-1"), 0);
        if (cancel)
            QVERIFY(!value("table_booking", "b-1", "deleted_at").isNull());
        else
            QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 9);

        emulator().clearRequests();
        awaitFuture(m_bench->core().backSync()->httpSync(true));
        QVERIFY(orderCalls().isEmpty());
        if (cancel) {
            QVERIFY(backOfficeOrder("o-1").isEmpty());
        } else {
            QCOMPARE(backOfficeOrder("o-1").value("number_guests").toInt(), 9);
            QCOMPARE(backOfficeOrder("o-1").value("tableBooking").toObject().value("number_guests").toInt(), 9);
        }
        // The journal's count follows the rows that went.
        const auto unsent = [&] {
            return m_bench->scalar("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync = 0) + "
                                   "(SELECT COUNT(*) FROM http_sync WHERE is_sync = 0)").toInt();
        };
        QVERIFY(QTest::qWaitFor([&] { return m_bench->env().syncModel.rowCount() == unsent(); }));
    }

    // A booking cancelled while a change waits for the back office stays
    // cancelled: cancelled here by another writer, the change is refused once
    // it reads the booking again and the back office is brought back to the
    // cancellation; cancelled by the cancellation flow, that flow waits for
    // the change to end and goes after it. Either way the booking and its
    // order end deleted, here and at the back office.
    void aCancellationDuringTheWaitIsNotUndone_data()
    {
        QTest::addColumn<bool>("byFlow");
        QTest::newRow("another writer") << false;
        QTest::newRow("the cancellation flow") << true;
    }
    void aCancellationDuringTheWaitIsNotUndone()
    {
        QFETCH(bool, byFlow);
        storeBooking();
        m_bench->core().kvApi()->setRestTimeoutMs(5000);
        emulator().addCollectionFault(Orders, Fault::held());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> change = m_bench->start(
            "booking_table_flow", bookingArgs({{"uuid", "b-1"}, {"number_guests", "9"},
                                               {"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}}));
        QVERIFY(received.wait(5000));
        QFuture<FlowResult> cancel;
        if (byFlow)
            cancel = m_bench->start("delete_booking_table_flow", {{"uuid", "b-1"}});
        else
            m_bench->exec("UPDATE table_booking SET deleted_at = '2025-01-01T00:00:00.000+00:00' WHERE uuid = 'b-1'");
        QCOMPARE(emulator().answerHeld(), 1);

        const FlowBench::Outcome changed = FlowBench::await(change);
        if (byFlow) {
            QVERIFY2(changed.ok, qPrintable(changed.message + " " + changed.description));
            const FlowBench::Outcome cancelled = FlowBench::await(cancel);
            QVERIFY2(cancelled.ok, qPrintable(cancelled.message + " " + cancelled.description));
            QCOMPARE(orderCalls().last().method, QByteArray("DELETE"));
            QVERIFY(!value("order", "o-1", "deleted_at").isNull());
        } else {
            QVERIFY(!changed.ok);
            QCOMPARE(changed.description, "Бронирование удалено");
            QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 2);
            QCOMPARE(value("table_booking", "b-1", "deleted_at").toString(), "2025-01-01T00:00:00.000+00:00");
        }
        QVERIFY(!value("table_booking", "b-1", "deleted_at").isNull());
        emulator().clearFaults();
        awaitFuture(m_bench->core().backSync()->httpSync(true));
        QVERIFY(backOfficeOrder("o-1").isEmpty());
        QCOMPARE(queuedCalls("o-1"), 0);
    }

    // The back-office client goes away while a booking waits for it (here in
    // the middle of renewing its token): the request ends without an answer,
    // the flow fails with that, and nothing is stored or queued.
    void theClientGoneMidRequestIsAFailure()
    {
        std::unique_ptr<KVAPI> api = m_office->newClient();
        m_office->signIn(*api);
        api->setClock([] { return QDateTime::currentSecsSinceEpoch() + 24 * 3600; });
        emulator().addFault("/v1/oauth/token", Fault::delay(1000));
        auto service = std::make_unique<IssuingBackSync>(api.get(), &m_bench->env());
        AppServices services = m_bench->core().appServices();
        services.backSyncDBService = service.get();
        std::unique_ptr<IFlow> flow(FlowFactory::create(
            "booking_table_flow", &m_bench->env(), services,
            bookingArgs({{"table_uuids", QJsonArray{QJsonObject{{"table_uuid", "A"}}}}})));
        const QFuture<QList<QJSValue>> ran = flow->run();
        QVERIFY(QTest::qWaitFor([&] { return service->issued.load(); }, 5000));
        QVERIFY(!ran.isFinished());
        service.reset();
        api.reset();
        QVERIFY(QTest::qWaitFor([&] { return ran.isFinished(); }, 5000));
        const QList<QJSValue> result = ran.result();
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().toString(), "Нет связи с бэк-офисом");
        QVERIFY(orderCalls().isEmpty());
        QCOMPARE(count("table_booking") + count("order") + count("http_sync"), 0);
    }

    // Each booking action asks its right before anything is read or sent.
    void bookingRightsAreRequired_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("create") << "booking_table_flow" << bookingArgs({}) << 9;
        QTest::newRow("cancel") << "delete_booking_table_flow" << QJsonObject{{"uuid", "b-1"}} << 10;
        QTest::newRow("open") << "open_order_booking_flow" << QJsonObject{{"uuid", "b-1"}} << 9;
        QTest::newRow("advance") << "booking_advance_flow" << QJsonObject{{"order_uuid", "o-1"}} << 11;
    }
    void bookingRightsAreRequired()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(int, code);
        storeBooking();
        User user = m_bench->env().user.get();
        user.id = 4;
        user.access = QString(30, QLatin1Char('a')).replace(code, 1, QLatin1Char('d'));
        m_bench->env().user.set(user);
        const FlowBench::Outcome outcome = m_bench->dispatch(flow, args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Недостаточно прав");
        QVERIFY(orderCalls().isEmpty());
        QCOMPARE(m_bench->journalCount() + count("http_sync"), 0);
        QVERIFY(value("order", "o-1", "shift_uuid").toString().isEmpty());
    }

    // The order offset of the request comes from a setting.
    void orderTimeOffsetIsASetting()
    {
        QCOMPARE(BookingTableFlow::orderTimeText(0), "1970-01-01 03:00:00");
        QSettings().setValue("back_office/order_time_offset_seconds", 7200);
        QCOMPARE(BookingTableFlow::orderTimeText(0), "1970-01-01 02:00:00");
        QSettings().remove("back_office/order_time_offset_seconds");
    }

    // Deleting a booking whose order never opened: DELETE of the order first,
    // then the booking and its live links share one text time, the order's
    // unpaid receipt without shift and its item are withdrawn and journalled,
    // the paid one stays; the order is soft-deleted. With a shift the order stays.
    void deleteBooking_data()
    {
        QTest::addColumn<QString>("shift");
        QTest::newRow("never opened") << QString();
        QTest::newRow("opened") << QStringLiteral("shift-1");
    }
    void deleteBooking()
    {
        QFETCH(QString, shift);
        QTemporaryDir dir;
        QVERIFY(emulator().setRecordFile(dir.filePath("record.jsonl")));
        storeBooking(shift);
        Receipt open = receipt("r-1", "o-1", "pre_payment");
        Receipt paid = receipt("r-2", "o-1", "pre_payment");
        paid.is_paid = true;
        m_bench->store(QList<Receipt>{open, paid});
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-2")});
        const FlowBench::Outcome outcome = m_bench->dispatch("delete_booking_table_flow", {{"uuid", "b-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        // The back office is asked to delete only an order removed here: an
        // order opened in the shift stays on both sides.
        const QList<QJsonObject> recorded = recordedOrderCalls(dir.filePath("record.jsonl"));
        if (shift.isEmpty()) {
            QCOMPARE(recorded.size(), 1);
            QCOMPARE(recorded.first().value("method").toString(), "DELETE");
            QCOMPARE(recorded.first().value("path").toString(), "/terminal" + Orders + "/o-1");
            QCOMPARE(recorded.first().value("status").toInt() / 100, 2);
            QVERIFY(backOfficeOrder("o-1").isEmpty());
        } else {
            QVERIFY(recorded.isEmpty());
            QVERIFY(orderCalls().isEmpty());
            QVERIFY(!backOfficeOrder("o-1").isEmpty());
        }
        const QString stamp = value("table_booking", "b-1", "deleted_at").toString();
        QVERIFY(BookingTime.match(stamp).hasMatch());
        QCOMPARE(value("table_booking_to_table", "l-A", "deleted_at").toString(), stamp);
        QCOMPARE(value("table_booking_to_table", "l-B", "deleted_at").toString(), stamp);
        QVERIFY(value("receipt", "r-1", "deleted_at").toLongLong() > Past);
        QVERIFY(value("receipt_item", "i-1", "deleted_at").toLongLong() > Past);
        QVERIFY(value("receipt", "r-2", "deleted_at").isNull());
        // The receipt and its item, and the order removed here.
        QCOMPARE(m_bench->journalCount(), shift.isEmpty() ? 3 : 2);
        QCOMPARE(m_bench->journal("o-1").size(), shift.isEmpty() ? 1 : 0);
        QCOMPARE(value("order", "o-1", "deleted_at").isNull(), !shift.isEmpty());
        QCOMPARE(count("http_sync"), 0);
        FlowBench::settle();
        QCOMPARE(m_bench->tablesChanged,
                 QList<QSet<QString>>({{"order", "table_booking", "receipt", "receipt_item"}}));

        // Deleted now: a second delete is refused and sends nothing.
        emulator().clearRequests();
        const FlowBench::Outcome again = m_bench->dispatch("delete_booking_table_flow", {{"uuid", "b-1"}});
        QVERIFY(!again.ok);
        QVERIFY(orderCalls().isEmpty());
        QCOMPARE(recordedOrderCalls(dir.filePath("record.jsonl")).size(), recorded.size());
    }

    // The order is opened in the shift (here by another writer) while the
    // delete is out: it stays here, its booking cancelled, and the back office
    // is given it again by the replay, so both sides hold it.
    void anOrderOpenedDuringTheDeleteIsKeptOnBothSides()
    {
        QTemporaryDir dir;
        QVERIFY(emulator().setRecordFile(dir.filePath("record.jsonl")));
        storeBooking();
        m_bench->core().kvApi()->setRestTimeoutMs(5000);
        emulator().addCollectionFault(Orders, Fault::held());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> cancel = m_bench->start("delete_booking_table_flow", {{"uuid", "b-1"}});
        QVERIFY(received.wait(5000));
        m_bench->exec("UPDATE `order` SET shift_uuid = 'shift-1' WHERE uuid = 'o-1'");
        QCOMPARE(emulator().answerHeld(), 1);
        const FlowBench::Outcome cancelled = FlowBench::await(cancel);
        QVERIFY2(cancelled.ok, qPrintable(cancelled.message + " " + cancelled.description));
        QVERIFY(value("order", "o-1", "deleted_at").isNull());
        QVERIFY(!value("table_booking", "b-1", "deleted_at").isNull());
        QVERIFY(backOfficeOrder("o-1").isEmpty());
        QCOMPARE(queuedCalls("o-1"), 1);

        emulator().clearFaults();
        awaitFuture(m_bench->core().backSync()->httpSync(true));
        const QList<QJsonObject> recorded = recordedOrderCalls(dir.filePath("record.jsonl"));
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded.at(0).value("method").toString(), "DELETE");
        QCOMPARE(recorded.at(1).value("method").toString(), "POST");
        QCOMPARE(backOfficeOrder("o-1").value("shift_uuid").toString(), "shift-1");
        QVERIFY(!backOfficeOrder("o-1").value("tableBooking").toObject().value("deleted_at").toString().isEmpty());
        QCOMPARE(queuedCalls("o-1"), 0);
    }

    // The back office stops answering while a booking flow waits for it.
    // Status changes of another order dispatched meanwhile end at once, in
    // dispatch order; the booking ends as its answer decides: accepted when
    // it comes late, nothing stored when the call times out.
    void aBookingWaitLeavesOtherWritesGoing_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("answered");
        const QJsonObject change = bookingArgs({{"uuid", "b-1"}, {"number_guests", "5"}});
        const QJsonObject created = bookingArgs({{"number_guests", "4"}, {"start_at", "2025-03-01 19:00"}});
        for (bool answered : {false, true}) {
            const char *tail = answered ? "answered late" : "timed out";
            QTest::addRow("new booking, %s", tail) << "booking_table_flow" << created << answered;
            QTest::addRow("change, %s", tail) << "booking_table_flow" << change << answered;
            QTest::addRow("cancel, %s", tail) << "delete_booking_table_flow" << QJsonObject{{"uuid", "b-1"}} << answered;
        }
    }
    void aBookingWaitLeavesOtherWritesGoing()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(bool, answered);
        storeBooking();
        Order other = order("o-2", "created");
        other.shift_uuid = "shift-1";
        m_bench->store(other);
        // Held for the answer, or until the call times out, well past the
        // changes below on any machine.
        m_bench->core().kvApi()->setRestTimeoutMs(5000);
        emulator().addCollectionFault(Orders, answered ? Fault::held() : Fault::hang());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> booking = m_bench->start(flow, args);
        QVERIFY(received.wait(5000));

        QElapsedTimer clock;
        clock.start();
        QFuture<FlowResult> packed = m_bench->start(
            "order_status", {{"uuid", "o-2"}, {"statusName", "packaged"}, {"expectedStatus", "created"}});
        QFuture<FlowResult> given = m_bench->start(
            "order_status", {{"uuid", "o-2"}, {"statusName", "given"}, {"expectedStatus", "packaged"}});
        for (QFuture<FlowResult> *change : {&packed, &given}) {
            const FlowBench::Outcome outcome = FlowBench::await(*change);
            QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        }
        const qint64 took = clock.elapsed();
        qInfo("two status changes behind a waiting %s: %lld ms", qPrintable(flow), took);
        // Both ended while the booking still waits: they did not wait for it.
        QVERIFY2(!booking.isFinished(), qPrintable(QString::number(took)));
        QStringList journalled;
        for (const Sync &row : m_bench->journal("o-2"))
            journalled << row.body.value("status").toString();
        QCOMPARE(journalled, QStringList({"packaged", "given"}));
        QCOMPARE(value("order", "o-2", "status").toString(), "given");

        if (answered)
            QCOMPARE(emulator().answerHeld(), 1);
        const FlowBench::Outcome outcome = FlowBench::await(booking);
        QCOMPARE(outcome.ok, answered);
        const bool cancel = flow == "delete_booking_table_flow";
        const bool isNew = !args.value("booking").toObject().contains("uuid") && !cancel;
        if (isNew) {
            QCOMPARE(count("table_booking"), answered ? 2 : 1);
        } else if (cancel) {
            QCOMPARE(value("table_booking", "b-1", "deleted_at").isNull(), !answered);
            QCOMPARE(value("order", "o-1", "deleted_at").isNull(), !answered);
        } else {
            QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), answered ? 5 : 2);
        }
        QCOMPARE(value("order", "o-2", "status").toString(), "given");
        emulator().clearFaults();
    }

    // What is committed to a booking's order while the booking flow waits for
    // the back office (a status step, a change of its parameters, a peer's
    // pass) is not undone by the flow's write in its new turn; the order's
    // update time never goes back, and the back office, which got the older
    // values, is given the stored row through the journal.
    void whatIsCommittedDuringTheCallStays_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("meanwhile");
        for (const char *flow : {"change", "cancel"}) {
            for (const char *meanwhile : {"order_status", "change_parameters_order_flow", "peer pass"})
                QTest::addRow("%s, %s", flow, meanwhile) << flow << meanwhile;
        }
    }
    void whatIsCommittedDuringTheCallStays()
    {
        QFETCH(QString, flow);
        QFETCH(QString, meanwhile);
        storeBooking();
        const qint64 storedAt = value("order", "o-1", "updated_at").toLongLong();
        m_bench->core().kvApi()->setRestTimeoutMs(5000);
        emulator().addCollectionFault(Orders, Fault::held());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        const bool cancel = flow == "cancel";
        QFuture<FlowResult> booking =
            cancel ? m_bench->start("delete_booking_table_flow", {{"uuid", "b-1"}})
                   : m_bench->start("booking_table_flow",
                                    bookingArgs({{"uuid", "b-1"}, {"number_guests", "5"}, {"comment", "бронь"}}));
        QVERIFY(received.wait(5000));

        // The change committed while the call is out, and what it left.
        const qint64 peerAt = QDateTime::currentSecsSinceEpoch() + 60;
        if (meanwhile == "order_status") {
            QVERIFY(m_bench->dispatch("order_status", {{"uuid", "o-1"}, {"statusName", "packaged"}}).ok);
        } else if (meanwhile == "change_parameters_order_flow") {
            const FlowBench::Outcome changed =
                m_bench->dispatch("change_parameters_order_flow", {{"order_uuid", "o-1"}, {"comment", "у окна"}});
            QVERIFY2(changed.ok, qPrintable(changed.message + " " + changed.description));
        } else {
            LogicService logic;
            EntitiesUpdater peer(&m_bench->env(), &logic);
            awaitFuture(peer.update(QJsonObject{{"order", QJsonArray{QJsonObject{
                                                     {"uuid", "o-1"}, {"status", "packaged"},
                                                     {"created_at", value("order", "o-1", "created_at").toLongLong()},
                                                     {"updated_at", peerAt}}}}}));
        }
        const QString statusMeanwhile = value("order", "o-1", "status").toString();
        const QString commentMeanwhile = value("order", "o-1", "comment").toString();
        const qint64 updatedMeanwhile = value("order", "o-1", "updated_at").toLongLong();
        QVERIFY(updatedMeanwhile >= storedAt);
        QVERIFY(!booking.isFinished());
        QCOMPARE(emulator().answerHeld(), 1);

        const FlowBench::Outcome outcome = FlowBench::await(booking);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        // A status set meanwhile stays; otherwise a change gives its own.
        const bool statusSet = meanwhile != "change_parameters_order_flow";
        QCOMPARE(value("order", "o-1", "status").toString(),
                 statusSet ? QStringLiteral("packaged") : cancel ? statusMeanwhile : QStringLiteral("created"));
        QVERIFY(value("order", "o-1", "updated_at").toLongLong() >= updatedMeanwhile);
        if (cancel) {
            QVERIFY(!value("table_booking", "b-1", "deleted_at").isNull());
            QCOMPARE(value("order", "o-1", "comment").toString(), commentMeanwhile);
            return;
        }
        QCOMPARE(value("table_booking", "b-1", "number_guests").toInt(), 5);
        QCOMPARE(value("order", "o-1", "number_guests").toInt(), 5);
        // A comment changed meanwhile stays; one nobody changed takes the booking's.
        QCOMPARE(value("order", "o-1", "comment").toString(),
                 meanwhile == "change_parameters_order_flow" ? QStringLiteral("у окна") : QStringLiteral("бронь"));
        // The journal's last row about the order is the order as stored.
        const QList<Sync> rows = m_bench->journal("o-1");
        QVERIFY(!rows.isEmpty());
        const QJsonObject last = rows.last().body;
        QCOMPARE(last.value("status").toString(), value("order", "o-1", "status").toString());
        QCOMPARE(last.value("comment").toString(), value("order", "o-1", "comment").toString());
        QCOMPARE(last.value("number_guests").toInt(), 5);
        QCOMPARE(last.value("updated_at").toInteger(), value("order", "o-1", "updated_at").toLongLong());
    }

    // The back office's answer is held while the clock moves on: the order is
    // stored and journalled at the second the change began, the version the
    // back office was sent, not at the second the answer came. A peer's
    // change made in between is then the later version here too, as it is at
    // the back office and on the peers.
    void theVersionStoredIsTheVersionSent()
    {
        storeBooking();
        const qint64 began = QDateTime::currentSecsSinceEpoch();
        HeldClock clock(began);
        m_bench->core().kvApi()->setRestTimeoutMs(5000);
        emulator().addCollectionFault(Orders, Fault::held());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> booking =
            m_bench->start("booking_table_flow", bookingArgs({{"uuid", "b-1"}, {"number_guests", "5"}}));
        QVERIFY(received.wait(5000));
        clock.set(began + 5);
        QCOMPARE(emulator().answerHeld(), 1);
        const FlowBench::Outcome outcome = FlowBench::await(booking);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));

        const QString sentText = QDateTime::fromSecsSinceEpoch(began, Qt::UTC).addSecs(10800).toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(bodyOf(orderCalls().first()).value("updated_at").toString(), sentText);
        QCOMPARE(value("order", "o-1", "updated_at").toLongLong(), began);
        const QList<Sync> rows = m_bench->journal("o-1");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().body.value("updated_at").toInteger(), began);
        QCOMPARE(rows.first().body.value("number_guests").toInt(), 5);

        LogicService logic;
        EntitiesUpdater peer(&m_bench->env(), &logic);
        awaitFuture(peer.update(QJsonObject{{"order", QJsonArray{QJsonObject{
                                                 {"uuid", "o-1"}, {"status", "packaged"},
                                                 {"created_at", value("order", "o-1", "created_at").toLongLong()},
                                                 {"updated_at", began + 3}}}}}));
        QCOMPARE(value("order", "o-1", "status").toString(), "packaged");
        QCOMPARE(value("order", "o-1", "updated_at").toLongLong(), began + 3);
    }

    // The core torn down (as a quit does) while two booking flows of one order
    // wait for a back office that never answers (one for the answer, the other
    // for the order's turn): the teardown ends in a bounded time and every
    // caller hears an end.
    void teardownWhileABookingWaits()
    {
        storeBooking();
        constexpr int RestTimeoutMs = 60000;
        m_bench->core().kvApi()->setRestTimeoutMs(RestTimeoutMs);
        emulator().addCollectionFault(Orders, Fault::hang());
        QSignalSpy received(&emulator(), &BackOfficeEmulator::requestReceived);
        QFuture<FlowResult> change = m_bench->start("booking_table_flow", bookingArgs({{"uuid", "b-1"}, {"number_guests", "5"}}));
        QFuture<FlowResult> cancel = m_bench->start("delete_booking_table_flow", {{"uuid", "b-1"}});
        QVERIFY(received.wait(5000));
        QElapsedTimer clock;
        clock.start();
        m_bench->core().backSync()->stop();
        m_bench.reset();
        const qint64 took = clock.elapsed();
        qInfo("teardown with two booking flows waiting: %lld ms", took);
        // Waiting for the call would take its whole time-out.
        QVERIFY2(took < RestTimeoutMs / 3, qPrintable(QString::number(took)));
        QTRY_VERIFY(change.isFinished());
        QTRY_VERIFY(cancel.isFinished());
        m_bench = std::make_unique<FlowBench>();
    }

    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("backOffice");
        QTest::newRow("unknown") << "nope" << "Не найдено бронирование" << QByteArray();
        QTest::newRow("no order") << "b-2" << "Не найден заказ" << QByteArray();
        QTest::newRow("back office refuses") << "b-1" << QString() << QByteArray("refused");
        QTest::newRow("back office stalls") << "b-1" << QString() << QByteArray("stalled");
    }
    void deleteRefusals()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, description);
        QFETCH(QByteArray, backOffice);
        storeBooking();
        m_bench->store(receipt("r-1", "o-1", "pre_payment"));
        m_bench->exec("INSERT INTO table_booking (uuid, order_uuid, created_at, updated_at) VALUES ('b-2', 'gone', 'x', 'x')");
        if (!backOffice.isEmpty())
            refuseOrders(backOffice);
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch("delete_booking_table_flow", {{"uuid", uuid}});
        QVERIFY(!outcome.ok);
        if (!description.isEmpty()) {
            QCOMPARE(outcome.message, "Не удалось удалить бронирование");
            QCOMPARE(outcome.description, description);
            QVERIFY(orderCalls().isEmpty());
        }
        QVERIFY(value("table_booking", "b-1", "deleted_at").isNull());
        QVERIFY(value("receipt", "r-1", "deleted_at").isNull());
        QVERIFY(value("order", "o-1", "deleted_at").isNull());
        QCOMPARE(m_bench->journalCount() + count("http_sync"), 0);
        QCOMPARE(log.matching("[FLOW][DELETEBOOKINGTABLE] status=error").size(), 1);
    }

    // Opening: the order joins the shift with a number, the user and the first
    // table; unpaid shiftless receipts go; paid pre-orders are copied into one
    // "full" receipt per legal entity, discount parents remapped within a
    // receipt; recipe changes copied. A second opening is refused.
    void openOrderBooking()
    {
        storeBooking();
        Receipt paidA = receipt("r-1", "o-1", "pre_payment");
        paidA.is_paid = true;
        paidA.legal_entity_uuid = "le-1";
        paidA.taxation = "osn";
        Receipt paidA2 = paidA;
        paidA2.setUuid("r-2");
        paidA2.taxation = "usn";
        Receipt paidB = paidA;
        paidB.setUuid("r-3");
        paidB.legal_entity_uuid = "le-2";
        Receipt unpaid = receipt("r-4", "o-1", "pre_payment");
        m_bench->store(QList<Receipt>{paidA, paidA2, paidB, unpaid});
        ReceiptItem child = item("i-2", "r-1");
        child.discount_parent_receipt_item_uuid = "i-1";
        ReceiptItem foreignParent = item("i-4", "r-3");
        foreignParent.discount_parent_receipt_item_uuid = "i-1";
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), child, item("i-3", "r-2"), foreignParent, item("i-5", "r-4")});
        ReceiptItemRecipeChange change;
        change.setUuid("c-1");
        change.receipt_item_uuid = "i-1";
        m_bench->store(change);

        const FlowBench::Outcome outcome = m_bench->dispatch("open_order_booking_flow", {{"uuid", "b-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(value("order", "o-1", "shift_uuid").toString(), "shift-1");
        QVERIFY(!value("order", "o-1", "number").toString().isEmpty());
        QCOMPARE(value("order", "o-1", "table_uuid").toString(), "A");
        QCOMPARE(value("order", "o-1", "status").toString(), "closed");
        QVERIFY(value("receipt", "r-4", "deleted_at").toLongLong() > 0);
        QVERIFY(value("receipt_item", "i-5", "deleted_at").toLongLong() > 0);
        const QVariantList full =
            m_bench->column("SELECT legal_entity_uuid || ':' || taxation FROM receipt WHERE type = 'full' "
                            "AND order_uuid = 'o-1' ORDER BY legal_entity_uuid");
        QCOMPARE(full, QVariantList({"le-1:osn", "le-2:osn"}));
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
                                 "WHERE r.type = 'full'").toInt(), 4);
        const QString newParent = m_bench->scalar(
            "SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid WHERE r.type = 'full' "
            "AND ri.uuid IN (SELECT receipt_item_uuid FROM receipt_item_recipe_change)").toString();
        QVERIFY(!newParent.isEmpty());
        QCOMPARE(m_bench->column("SELECT discount_parent_receipt_item_uuid FROM receipt_item ri JOIN receipt r ON "
                                 "r.uuid = ri.receipt_uuid WHERE r.type = 'full' AND discount_parent_receipt_item_uuid "
                                 "IS NOT NULL AND discount_parent_receipt_item_uuid != '' ORDER BY r.legal_entity_uuid"),
                 QVariantList({newParent, "i-1"}));
        QCOMPARE(m_bench->journal("o-1").size(), 1);
        FlowBench::settle();
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order", "receipt", "receipt_item"}}));

        const int rows = m_bench->journalCount();
        const FlowBench::Outcome again = m_bench->dispatch("open_order_booking_flow", {{"uuid", "b-1"}});
        QVERIFY(!again.ok);
        QCOMPARE(again.message, "Не удалось подтвердить бронирование");
        QCOMPARE(m_bench->journalCount(), rows);
    }

    void openRefusals_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("description");
        QTest::newRow("unknown") << "nope" << "Не найден заказ";
        QTest::newRow("order missing") << "b-2" << "Не найден заказ";
    }
    void openRefusals()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, description);
        storeBooking();
        m_bench->exec("INSERT INTO table_booking (uuid, order_uuid, created_at, updated_at) VALUES ('b-2', 'gone', 'x', 'x')");
        const FlowBench::Outcome outcome = m_bench->dispatch("open_order_booking_flow", {{"uuid", uuid}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Не удалось подтвердить бронирование");
        QCOMPARE(outcome.description, description);
        QVERIFY(value("order", "o-1", "shift_uuid").toString().isEmpty());
        QCOMPARE(m_bench->journalCount(), 0);
    }

    // The advance: the order's open receipt is withdrawn; an "advance" receipt
    // only for the JSON value true, with the legal entity's taxation (null for
    // one the model does not hold); the order becomes the selected one.
    void bookingAdvance_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("advances");
        QTest::newRow("by order, advance") << QJsonObject{{"order_uuid", "o-1"}, {"booking_uuid", "nope"},
                                                          {"is_advance", true}, {"legal_entity_uuid", "le-x"}} << 1;
        QTest::newRow("by booking, advance") << QJsonObject{{"booking_uuid", "b-1"}, {"is_advance", true}} << 1;
        QTest::newRow("no advance") << QJsonObject{{"order_uuid", "o-1"}} << 0;
    }
    void bookingAdvance()
    {
        QFETCH(QJsonObject, args);
        QFETCH(int, advances);
        storeBooking();
        m_bench->store(receipt("r-1", "o-1", "pre_payment"));
        const FlowBench::Outcome outcome = m_bench->dispatch("booking_advance_flow", args);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QVERIFY(value("receipt", "r-1", "deleted_at").toLongLong() > 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt WHERE type = 'advance' AND deleted_at IS NULL").toInt(),
                 advances);
        if (advances)
            QVERIFY(m_bench->scalar("SELECT taxation FROM receipt WHERE type = 'advance'").toString().isEmpty());
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-1");
        FlowBench::settle();
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"receipt", "receipt_item"}}));
    }

    // "is_advance" is a boolean: the text "true" refuses the request whole.
    void advanceAsTextIsRefused()
    {
        storeBooking();
        m_bench->store(receipt("r-1", "o-1", "pre_payment"));
        const FlowBench::Outcome outcome =
            m_bench->dispatch("booking_advance_flow", {{"order_uuid", "o-1"}, {"is_advance", "true"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Неверные данные");
        QVERIFY(outcome.description.contains("is_advance"));
        QVERIFY(value("receipt", "r-1", "deleted_at").isNull());
        QCOMPARE(m_bench->journalCount(), 0);
    }

    void advanceRefusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("unknown order") << QJsonObject{{"order_uuid", "nope"}, {"booking_uuid", "b-1"}};
        QTest::newRow("unknown booking") << QJsonObject{{"booking_uuid", "nope"}};
        QTest::newRow("booking without order") << QJsonObject{{"booking_uuid", "b-2"}};
    }
    void advanceRefusals()
    {
        QFETCH(QJsonObject, args);
        storeBooking();
        m_bench->store(receipt("r-1", "o-1", "pre_payment"));
        m_bench->exec("INSERT INTO table_booking (uuid, order_uuid, created_at, updated_at) VALUES ('b-2', '', 'x', 'x')");
        args.insert("is_advance", true);
        const FlowBench::Outcome outcome = m_bench->dispatch("booking_advance_flow", args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Не удалось внести оплату");
        QCOMPARE(outcome.description, "Не найден заказ бронирования");
        QVERIFY(value("receipt", "r-1", "deleted_at").isNull());
        QCOMPARE(m_bench->journalCount(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestBookingFlows)
#include "tst_bookingflows.moc"
