#include "entities/keg.h"
#include "entities/table.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "entities/tap.h"
#include "logic/logicservice.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QTest>

// The table, booking and tap lookups: found rows (deleted ones too), defaults
// for a key nothing carries, keys with quotes bound as values, and a failed
// statement carried in the future.
class TestBookingAndTapLogic : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    LogicService m_logic;

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_db->scalar("INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) VALUES (1, 't''1', 'Стол 1', 0, 0, 1, 1, 'round', 4)");
        m_db->scalar("INSERT INTO table_booking (uuid, order_uuid, number_guests, deleted_at, created_at, updated_at) "
                     "VALUES ('b-1', 'o-1', 4, '2024-01-02T00:00:00.000+00:00', '2024-01-01T00:00:00.000+00:00', "
                     "'2024-01-01T10:00:00.000+00:00')");
        m_db->scalar("INSERT INTO tap (id, name, created_at, updated_at) VALUES (7, 'Кран 7', 1, 1), (8, 'Кран 8', 1, 1)");
        m_db->scalar("INSERT INTO tap (id, name, created_at, updated_at, deleted_at) VALUES (9, 'Старый', 1, 1, 5)");
        m_db->scalar("INSERT INTO keg (uuid, tap_id, quantity, created_at, updated_at) VALUES ('k-7', 7, 30, 1, 1)");
        m_db->scalar("INSERT INTO keg (uuid, tap_id, quantity, created_at, updated_at, deleted_at) "
                     "VALUES ('k-8', 8, 30, 1, 1, 3)");
    }
    void cleanup() { m_db.reset(); }

    void tableByUuid()
    {
        const Table table = m_logic.tableLogic("t'1").tableLogic().result();
        QCOMPARE(table.name, "Стол 1");
        QVERIFY(m_logic.tableLogic("' OR '1'='1").tableLogic().result().uuid.isEmpty());
    }

    // A deleted booking is returned like any other, with its text times and
    // an unchanged change mask.
    void bookingByUuid()
    {
        const TableBooking booking = m_logic.tableBookingLogic("b-1").tableBooking().result();
        QCOMPARE(booking.uuid, "b-1");
        QCOMPARE(booking.number_guests, 4);
        QVERIFY(!booking.deleted_at.isEmpty());
        QCOMPARE(booking.toJson().value("updated_at").toString(), "2024-01-01T10:00:00.000+00:00");
        QVERIFY(booking.changedJson().value("number_guests").isUndefined());
        QVERIFY(m_logic.tableBookingLogic("b-1' --").tableBooking().result().uuid.isEmpty());
        QVERIFY(m_logic.tableBookingLogic("b-1").tableBookingsToTable().result().isEmpty());
    }

    // The tap (a deleted one too) and the live keg hanging on it; a tap whose
    // keg is deleted, or no tap at all, gives a keg with an empty uuid.
    void tapAndItsKeg()
    {
        QCOMPARE(m_logic.tapLogic("7").tap().result().name, "Кран 7");
        QCOMPARE(m_logic.tapLogic("9").tap().result().name, "Старый");
        QVERIFY(m_logic.tapLogic("7' OR '1'='1").tap().result().id.isEmpty());
        QCOMPARE(m_logic.tapLogic("7").keg().result().uuid, "k-7");
        QVERIFY(m_logic.tapLogic("8").keg().result().uuid.isEmpty());
        QVERIFY(m_logic.tapLogic("77").keg().result().uuid.isEmpty());
        QVERIFY(m_logic.tapLogic("7").keg().result().changedJson().value("quantity").isUndefined());
    }

    void failedStatementIsCarried()
    {
        m_db->scalar("DROP TABLE tap");
        QVERIFY_THROWS_EXCEPTION(DBException, m_logic.tapLogic("7").tap().waitForFinished());
        QVERIFY_THROWS_EXCEPTION(DBException, m_logic.tapLogic("7").keg().waitForFinished());
        m_db->scalar("DROP TABLE table_booking");
        QVERIFY_THROWS_EXCEPTION(DBException, m_logic.tableBookingLogic("b-1").tableBooking().waitForFinished());
    }
};

KV_TEST_GUILESS_MAIN(TestBookingAndTapLogic)
#include "tst_bookingandtaplogic.moc"
