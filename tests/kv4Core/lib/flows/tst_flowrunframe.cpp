/*
 * Runs each flow of a table twice through the bench on one freshly seeded database, first with a
 * request that must be refused and then with one that must succeed. init builds the back office
 * and the bench anew for every data row, runFrame_data gives the two requests with the outcome
 * expected of each, and runFrame compares. The refusal comes first because its checks want an
 * empty journal and no announcement, and the success is then measured from that same empty state.
 * Announcements are read after settle, since they may arrive later than the answer.
 */
#include "appcore/appcore.h"
#include "backofficefixture.h"
#include "flowbench.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include "appcore/remoteflows.h"
#include "services/syncdb/backsyncdbservice.h"

#include "entities/user.h"

#include <QJsonArray>
#include <QTest>

// The run frame shared by the booking, keg and menu flows, one row per flow:
// a successful run commits, writes its journal rows and then announces its
// fixed set of tables; a refused run rolls back, writes one warning line with
// the flow's tag and answers [message, description]; no peer may run them.
class TestFlowRunFrame : public QObject
{
    Q_OBJECT
private:
    // Declared before the bench, so that destruction in reverse order also takes the bench down
    // before the office it is signed in to.
    std::unique_ptr<BackOfficeFixture> m_office;
    std::unique_ptr<FlowBench> m_bench;

    // Reads the journal in id order and keeps repeated names, so a comparison with a list checks
    // the rows, their number and their order at once.
    QStringList journalNames()
    {
        QStringList names;
        for (const QVariant &name : m_bench->column("SELECT name FROM sync ORDER BY id"))
            names << name.toString();
        return names;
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
        m_bench->openShift();
        // Tap 7 stays free for the attach row, while tap 8 is taken below by k-2.
        m_bench->exec("INSERT INTO tap (id, name, created_at, updated_at) VALUES (7, 'Кран 7', 1, 1), (8, 'Кран 8', 1, 1)");
        m_bench->exec("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) VALUES "
                      "(1, 'n-1', 'Пиво', 'keg_non_alcohol', 1, 1)");
        m_bench->exec("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
                      "sort_position, created_at, updated_at, nomenclature_id) VALUES "
                      "(1, 'm-1', 1, 'Пиво', 100, 0, 1, 0, 1, 1, 1, 1)");
        // k-1 is on no tap and holds 30 with nothing used: the attach row can put it on a tap, and
        // the spill row measures its limit against the 30.
        m_bench->exec("INSERT INTO keg (uuid, menu_id, quantity, used_quantity, created_at, updated_at) VALUES "
                      "('k-1', 1, 30, 0, 10, 10)");
        // k-2 is on a tap from the start, which gives the detach row something to take off.
        m_bench->exec("INSERT INTO keg (uuid, menu_id, tap_id, quantity, used_quantity, created_at, updated_at) VALUES "
                      "('k-2', 1, 8, 30, 0, 10, 10)");
        m_bench->exec("INSERT INTO `order` (uuid, status, created_at, updated_at) VALUES ('o-1', 'created', 10, 10)");
        // b-1 points at o-1, so the booking rows can name the booking or the order itself.
        m_bench->exec("INSERT INTO table_booking (uuid, order_uuid, number_guests, created_at, updated_at) VALUES "
                      "('b-1', 'o-1', 2, 'x', 'x')");
        m_office->emulator().tenant().createResource("orders", {{"uuid", "o-1"}});
        // runFrame compares the recorded announcements exactly, so nothing recorded during the
        // seeding may remain.
        m_bench->clearSeen();
    }
    void cleanup()
    {
        // Sync is stopped while the bench and the office both still exist; then the bench goes
        // before the office.
        m_bench->core().backSync()->stop();
        m_bench.reset();
        m_office.reset();
    }

    // The journal column is an ordered list, while tables is compared as a set, so the order of
    // names matters in the first alone. logLine is the whole expected text of the warning, tag
    // included.
    void runFrame_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("good");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QJsonObject>("bad");
        QTest::addColumn<QString>("logLine");

        // Shared by the delete and detach rows. The edit row sends a quantity too, so it has its
        // own request but expects the same ending of the log line.
        const QJsonObject noKeg{{"keg_uuid", "nope"}};
        const QString kegMissing = "msg=\"Не удалось найти кегу\" desc=\"\"";
        // One journal row for the order goes with three announced tables: what is journalled and
        // what is announced are separate expectations, and neither can be derived from the other.
        QTest::newRow("booking_table_flow")
            << "booking_table_flow" << QJsonObject{{"booking", QJsonObject{{"number_guests", "2"}}}} << QStringList{"order"}
            << QStringList{"order", "table_booking", "table_booking_to_table"}
            << QJsonObject{{"booking", QJsonObject{{"uuid", "nope"}}}}
            << "[FLOW][BOOKINGTABLE] status=error msg=\"Не удалось сохранить бронирование\" desc=\"Не найдено бронирование\"";
        QTest::newRow("delete_booking_table_flow")
            << "delete_booking_table_flow" << QJsonObject{{"uuid", "b-1"}} << QStringList{"order"}
            << QStringList{"order", "table_booking", "receipt", "receipt_item"} << QJsonObject{{"uuid", "nope"}}
            << "[FLOW][DELETEBOOKINGTABLE] status=error msg=\"Не удалось удалить бронирование\" desc=\"Не найдено бронирование\"";
        QTest::newRow("open_order_booking_flow")
            << "open_order_booking_flow" << QJsonObject{{"uuid", "b-1"}} << QStringList{"order"}
            << QStringList{"order", "receipt", "receipt_item"} << QJsonObject{{"uuid", "nope"}}
            << "[FLOW][OPENORDERBOOKING] status=error msg=\"Не удалось подтвердить бронирование\" desc=\"Не найден заказ\"";
        QTest::newRow("booking_advance_flow")
            << "booking_advance_flow" << QJsonObject{{"order_uuid", "o-1"}, {"is_advance", true}} << QStringList{"receipt"}
            << QStringList{"receipt", "receipt_item"} << QJsonObject{{"booking_uuid", "nope"}}
            << "[FLOW][BOOKINGADVANCE] status=error msg=\"Не удалось внести оплату\" desc=\"Не найден заказ бронирования\"";
        // Zero is the edge of the rule that the volume must be greater than zero. The refusal is
        // all in the message, so the description in the log line is empty.
        QTest::newRow("create_keg_flow")
            << "create_keg_flow" << QJsonObject{{"menu_id", 1}, {"quantity", 20}} << QStringList{"keg"}
            << QStringList{"keg", "keg_action"} << QJsonObject{{"menu_id", 1}, {"quantity", 0}}
            << "[FLOW][CREATEKEG] status=error msg=\"Объем кеги должен быть больше нуля\" desc=\"\"";
        QTest::newRow("edit_keg_flow")
            << "edit_keg_flow" << QJsonObject{{"keg_uuid", "k-1"}, {"menu_id", 1}, {"quantity", 40}} << QStringList{"keg"}
            << QStringList{"keg", "keg_action"} << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 1}}
            << "[FLOW][EDITKEG] status=error " + kegMissing;
        // Here keg_action is journalled before keg, the reverse of the attach, detach and spill
        // rows.
        QTest::newRow("delete_keg_flow")
            << "delete_keg_flow" << QJsonObject{{"keg_uuid", "k-2"}} << QStringList{"keg_action", "keg"}
            << QStringList{"keg", "keg_action"} << noKeg << "[FLOW][DELETEKEG] status=error " + kegMissing;
        // The two requests differ in rotted_days alone: leaving it out is what gets the second one
        // refused.
        QTest::newRow("attach_keg_flow")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "k-1"}, {"tap_id", "7"}, {"rotted_days", 2}}
            << QStringList{"keg", "keg_action"} << QStringList{"keg", "keg_action"}
            << QJsonObject{{"keg_uuid", "k-1"}, {"tap_id", "7"}}
            << "[FLOW][ATTACHKEG] status=error msg=\"Некоректный срок годности после открытия\" desc=\"\"";
        QTest::newRow("detach_keg_flow")
            << "detach_keg_flow" << QJsonObject{{"keg_uuid", "k-2"}} << QStringList{"keg", "keg_action"}
            << QStringList{"keg", "keg_action"} << noKeg << "[FLOW][DETACHKEG] status=error " + kegMissing;
        // With 30 in k-1 and nothing used, 1.5 can be written off, while 31 is one more than is
        // left.
        QTest::newRow("spill_keg_flow")
            << "spill_keg_flow" << QJsonObject{{"keg_uuid", "k-1"}, {"quantity", 1.5}} << QStringList{"keg", "keg_action"}
            << QStringList{"keg", "keg_action"} << QJsonObject{{"keg_uuid", "k-1"}, {"quantity", 31}}
            << "[FLOW][SPILLKEG] status=error msg=\"Нельзя списать больше, чем осталось\" desc=\"\"";
        QTest::newRow("change_stop_list_menu_flow")
            << "change_stop_list_menu_flow" << QJsonObject{{"menu_ids", QJsonArray{1}}} << QStringList{"menu"}
            << QStringList{"menu"} << QJsonObject{{"menu_ids", QJsonArray{404}}}
            << "[FLOW][CHANGESTOPLISTMENU] status=error msg=\"Позиция меню не найдена\" desc=\"\"";
        QTest::newRow("change_favorite_menu_flow")
            << "change_favorite_menu_flow" << QJsonObject{{"menu_id", 1}} << QStringList{"menu"} << QStringList{"menu"}
            << QJsonObject{{"menu_id", 404}}
            << "[FLOW][CHANGEFAVORITEMENU] status=error msg=\"Позиция меню не найдена\" desc=\"\"";
    }
    void runFrame()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, good);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, tables);
        QFETCH(QJsonObject, bad);
        QFETCH(QString, logLine);

        QVERIFY(!isRemoteFlowAllowed(flow));
        {
            // The capture lives in this block alone, so the successful run below is not part of
            // what it is searched for.
            LogCapture log;
            const FlowBench::Outcome refused = m_bench->dispatch(flow, bad);
            QVERIFY(!refused.ok);
            QCOMPARE(journalNames(), QStringList());
            // Without settling first, the empty check could pass just because an announcement had
            // not been delivered yet.
            FlowBench::settle();
            QVERIFY(m_bench->tablesChanged.isEmpty());
            // The count rules out a second matching line, and the equality below rules out extra
            // text around the expected one.
            const QList<LogCapture::Record> lines = log.matching(logLine);
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.first().message, logLine);
            QCOMPARE(lines.first().level, int(LogWarning));
        }
        // Runs on the database the refusal has just left, so a journal row surviving from that run
        // would show up in the comparison below.
        const FlowBench::Outcome done = m_bench->dispatch(flow, good);
        QVERIFY2(done.ok, qPrintable(done.message + " " + done.description));
        QVERIFY(done.values.isEmpty());
        QCOMPARE(journalNames(), journal);
        FlowBench::settle();
        // The outer list has one element, so there must be exactly one announcement. For a keg
        // flow, {keg, keg_action} passes, but keg and then keg_action announced apart would fail
        // though the names are the same.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({QSet<QString>(tables.begin(), tables.end())}));
        // The journal rows were announced once, after the commit.
        qsizetype announced = 0;
        // The rows may come in one batch or several, so the sizes are summed: the attach row
        // journals two names and must reach 2 either way, while a row announced twice would give
        // 3.
        for (const QList<Sync> &rows : std::as_const(m_bench->inserted))
            announced += rows.size();
        QCOMPARE(announced, journal.size());
    }
};

KV_TEST_GUILESS_MAIN(TestFlowRunFrame)
#include "tst_flowrunframe.moc"
