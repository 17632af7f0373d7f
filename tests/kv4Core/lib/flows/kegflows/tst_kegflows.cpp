/*
 * Runs keg requests by flow name through a FlowBench and checks what each one leaves behind: the
 * keg row, its keg_action rows, the journal in the sync table and the announced table changes.
 * Each test gets a fresh bench from init(), seeds kegs straight into the database with storeKeg(),
 * dispatches, then reads the result back through the small query helpers. Refused runs share one
 * check, verifyNothingWritten(), which relies on the timestamps storeKeg() writes. The day-end,
 * shelf-life and minimum-volume rules are also called directly on IEditKegFlow, with LocalZone
 * pinning the time zone wherever a local calendar day decides the expected value.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include "entities/keg.h"
#include "entities/user.h"
#include "flows/kegflows/ieditkegflow.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// Switches the process's local time zone for the life of the object.
class LocalZone
{
public:
    // Both members are filled before the body overwrites TZ. The separate flag is needed because
    // qgetenv() returns an empty array for a variable that is unset as well as for one set to
    // nothing.
    explicit LocalZone(const QByteArray &zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own parsed copy of the zone, so changing TZ has to be followed
        // by tzset() before local times are computed.
        tzset();
    }
    // Runs on every exit from the scope, including the early return of a failing QCOMPARE, so a
    // failed test doesn't hand its zone to the next one.
    ~LocalZone()
    {
        // An unset TZ must be unset again: an empty TZ is a different setting from no TZ, which
        // means the system's default zone.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace

// The six keg flows over a real point database: the taps 7 and 8 (and 9,
// deleted), a keg menu position 1 and a plain one 2, and the kegs they act on.
class TestKegFlows : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init() and dropped by cleanup(), which QtTest runs around every data row too, so
    // no keg, tap binding or journal row carries over from one row to the next.
    std::unique_ptr<FlowBench> m_bench;

    // Inserts a keg directly, bypassing the flows, so the journal stays empty until the test
    // dispatches something. Menu position and nomenclature are fixed at 1, and both created_at and
    // updated_at are 10; verifyNothingWritten() depends on that 10 to tell an untouched keg. For
    // the three dates 0 means "not set".
    void storeKeg(const QString &uuid, const QString &tap, double quantity, double used, qint64 openedAt = 0,
                  qint64 expiredAt = 0, qint64 rottedAt = 0)
    {
        // An empty tap is bound as NULL, so the row is a keg on no tap rather than one on a tap
        // with an empty id.
        m_bench->exec("INSERT INTO keg (uuid, menu_id, nomenclature_id, tap_id, quantity, used_quantity, opened_at, "
                      "expired_at, rotted_at, created_at, updated_at) VALUES (?, 1, 1, ?, ?, ?, ?, ?, ?, 10, 10)",
                      {uuid, tap.isEmpty() ? QVariant() : QVariant(tap), quantity, used, openedAt, expiredAt, rottedAt});
    }
    QVariant kegColumn(const QString &uuid, const QString &column)
    {
        // A column name can't be a bound parameter, so it is put into the text and must be a
        // literal from the test; the uuid is bound.
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM keg WHERE uuid = ?").arg(column), {uuid});
    }
    // Gives the keg's actions, oldest first, as "type:tap:quantity". A spill of 25.5 reads
    // "spill::25.5", with nothing between the colons because its tap is NULL or empty.
    QStringList actions(const QString &kegUuid)
    {
        QStringList out;
        // Actions of one test often share a second, so created_at alone would leave their order
        // open; rowid breaks the tie by insertion.
        for (const QVariant &row : m_bench->column("SELECT type || ':' || IFNULL(tap_id, '') || ':' || quantity FROM "
                                                   "keg_action WHERE keg_uuid = ? ORDER BY created_at, rowid",
                                                   {kegUuid}))
            out << row.toString();
        return out;
    }
    // Returns the journalled entity names by ascending id, which lets a test pin the order in
    // which a flow recorded its rows as well as their number.
    QStringList journalNames()
    {
        QStringList out;
        for (const QVariant &name : m_bench->column("SELECT name FROM sync ORDER BY id"))
            out << name.toString();
        return out;
    }
    // Nothing of a refused run stays or is announced.
    void verifyNothingWritten(const QString &kegUuid)
    {
        // The counts cover the whole database, so this check fits only a test that has had no
        // successful flow before the refused one.
        QCOMPARE(m_bench->journalCount(), 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM keg_action").toInt(), 0);
        // 10 is the updated_at that storeKeg() writes; any save by a flow would put the current
        // time there.
        if (!kegUuid.isEmpty())
            QCOMPARE(kegColumn(kegUuid, "updated_at").toLongLong(), 10);
        // The bench is settled before the lists are read, so that an announcement still on its way
        // would be caught instead of missed.
        FlowBench::settle();
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
    }

private Q_SLOTS:
    // Seeds the smallest catalogue that the refusals need: two live taps, one deleted, a keg
    // nomenclature, a plain one, and a menu position whose nomenclature doesn't exist.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user = m_bench->env().user.get();
        user.id = 3;
        // Thirty places reach past index 17, the one kegRightIsRequired() turns to 'd' to have a
        // spill refused.
        user.access = QString(30, QLatin1Char('a'));
        m_bench->env().user.set(user);
        m_bench->exec("INSERT INTO tap (id, name, created_at, updated_at) VALUES (7, 'Кран 7', 1, 1), "
                      "(8, 'Кран 8', 1, 1)");
        m_bench->exec("INSERT INTO tap (id, name, created_at, updated_at, deleted_at) VALUES (9, 'Кран 9', 1, 1, 5)");
        m_bench->exec("INSERT INTO nomenclature (id, uuid, name, sale_specification, created_at, updated_at) VALUES "
                      "(1, 'n-1', 'Пиво', 'keg_alcohol', 1, 1), (2, 'n-2', 'Чай', 'piece', 1, 1)");
        // Position 3 points at nomenclature 99, which has no row; the "create: no nomenclature"
        // case needs it to stay absent.
        m_bench->exec("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, is_free_price, "
                      "sort_position, created_at, updated_at, nomenclature_id) VALUES "
                      "(1, 'm-1', 1, 'Пиво', 100, 0, 1, 0, 1, 1, 1, 1), (2, 'm-2', 1, 'Чай', 50, 0, 1, 0, 2, 1, 1, 2), "
                      "(3, 'm-3', 1, 'Без номенклатуры', 50, 0, 1, 0, 3, 1, 1, 99)");
        // Comes after the seeding, so that the announcement lists start empty for the test itself.
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The expiry rule: the end of the local day (two zones), the shelf life
    // counted from the opening, and zeros meaning "none".
    void expiryRule_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Asia/Vladivostok") << QByteArray("Asia/Vladivostok");
    }
    void expiryRule()
    {
        QFETCH(QByteArray, zone);
        const LocalZone local(zone);
        const QDate day(2025, 3, 1);
        const qint64 midnight = QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
        const qint64 lastSecond = QDateTime(day, QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
        // Both edges of the day are tried: its first second moves to the last, and the last stays
        // where it is, so applying the rule twice changes nothing.
        QCOMPARE(IEditKegFlow::endOfDaySecs(midnight), lastSecond);
        QCOMPARE(IEditKegFlow::endOfDaySecs(lastSecond), lastSecond);
        // One second past 23:59:59 is already the next day, whose end lies 86400 seconds later.
        // The equality holds because neither zone shifts its clock on that date.
        QCOMPARE(IEditKegFlow::endOfDaySecs(lastSecond + 1), lastSecond + 86400);
        QCOMPARE(IEditKegFlow::endOfDaySecs(0), 0);
        // Repeats the expected value in UTC, which shows that the zone switch took effect:
        // Vladivostok is ten hours ahead, so its 23:59:59 is 13:59:59 UTC.
        if (zone == "UTC")
            QCOMPARE(lastSecond, QDateTime(day, QTime(23, 59, 59), QTimeZone::utc()).toSecsSinceEpoch());
        else
            QCOMPARE(lastSecond, QDateTime(day, QTime(13, 59, 59), QTimeZone::utc()).toSecsSinceEpoch());

        const qint64 t = 1740000000;
        // 3 days are 3 x 86400 = 259200 seconds, counted from the very second of opening and not
        // rounded to a day's end as the expiry date is.
        QCOMPARE(IEditKegFlow::rottedAt(t, 3), t + 259200);
        QCOMPARE(IEditKegFlow::rottedAt(t, 0), 0);
        QCOMPARE(IEditKegFlow::rottedAt(t, -1), 0);
        // A keg that hasn't been opened has no spoiling date, whatever its shelf life.
        QCOMPARE(IEditKegFlow::rottedAt(0, 3), 0);
    }

    // The limit is one thousandth: 0.0004 rounds to 0.000 and is refused, 0.001 is the smallest
    // volume taken. NaN has its own row because it compares false with everything, so a bare
    // "quantity <= 0" would let it through.
    void volumeRule_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("-1") << -1.0 << false;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("0.0004") << 0.0004 << false;
        QTest::newRow("0.001") << 0.001 << true;
    }
    void volumeRule()
    {
        QFETCH(double, quantity);
        QFETCH(bool, accepted);
        // validateVolume() reports a refusal by throwing, so returning normally counts as
        // acceptance; the flag turns both outcomes into one comparison with the row's expectation.
        bool passed = true;
        try {
            IEditKegFlow::validateVolume(quantity);
        } catch (const AppException &e) {
            passed = false;
            QCOMPARE(e.text(), "Объем кеги должен быть больше нуля");
        }
        QCOMPARE(passed, accepted);
    }

    // Create on tap 7: opened now, best-before at the end of its day, spoils
    // two days after opening, one "attach" action; keg then action journalled.
    void createOnTap()
    {
        const LocalZone local("Europe/Moscow");
        // 08:00 is neither edge of the day, so the stored 23:59:59 can come only from the flow's
        // rounding.
        const qint64 expired = QDateTime(QDate(2030, 5, 2), QTime(8, 0), Qt::LocalTime).toSecsSinceEpoch();
        // The flow takes the opening time from the clock, so the test can only bracket it between
        // a reading before the dispatch and one after.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const FlowBench::Outcome outcome = m_bench->dispatch(
            "create_keg_flow", {{"menu_id", 1}, {"quantity", 50}, {"tap_id", "7"}, {"expired_at", expired},
                                {"rotted_days", 2}, {"markcode", "MC"}, {"produced_at", 1000}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        const QString uuid = m_bench->scalar("SELECT uuid FROM keg").toString();
        // 36 characters is a UUID with hyphens and without braces.
        QCOMPARE(uuid.size(), 36);
        const qint64 opened = kegColumn(uuid, "opened_at").toLongLong();
        QVERIFY(opened >= before && opened <= QDateTime::currentSecsSinceEpoch());
        // Compared with the stored opening time and not with the test's own clock: 2 x 86400 =
        // 172800.
        QCOMPARE(kegColumn(uuid, "rotted_at").toLongLong(), opened + 172800);
        QCOMPARE(kegColumn(uuid, "expired_at").toLongLong(),
                 QDateTime(QDate(2030, 5, 2), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch());
        QCOMPARE(kegColumn(uuid, "nomenclature_id").toInt(), 1);
        QCOMPARE(kegColumn(uuid, "tap_id").toString(), "7");
        QCOMPARE(kegColumn(uuid, "produced_at").toLongLong(), 1000);
        QCOMPARE(actions(uuid), QStringList({"attach:7:0"}));
        QCOMPARE(journalNames(), QStringList({"keg", "keg_action"}));
        QCOMPARE(m_bench->journal(uuid).first().body.value("markcode").toString(), "MC");
        FlowBench::settle();
        // One set holding both names means that the whole run is announced once, not once per
        // table.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"keg", "keg_action"}}));
    }

    // Without a tap the keg isn't opened, so both the opening and the spoiling date stay 0 and no
    // action is written.
    void createWithoutTap()
    {
        QVERIFY(m_bench->dispatch("create_keg_flow", {{"menu_id", 1}, {"quantity", 30}}).ok);
        const QString uuid = m_bench->scalar("SELECT uuid FROM keg").toString();
        QCOMPARE(kegColumn(uuid, "opened_at").toLongLong(), 0);
        QCOMPARE(kegColumn(uuid, "rotted_at").toLongLong(), 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM keg_action").toInt(), 0);
        QCOMPARE(journalNames(), QStringList({"keg"}));
        FlowBench::settle();
        // The announcement names keg_action here too, although this run adds no row to it.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"keg", "keg_action"}}));
    }

    // The refusals of each flow, in the order of their checks; nothing stays.
    void refusals_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        // Both the volume and the tap are wrong, so the message tells which check comes first. The
        // other "before" rows work the same way.
        QTest::newRow("create: volume before tap") << "create_keg_flow"
                                                   << QJsonObject{{"menu_id", 1}, {"quantity", 0}, {"tap_id", "77"}}
                                                   << "Объем кеги должен быть больше нуля";
        QTest::newRow("create: unknown tap") << "create_keg_flow"
                                             << QJsonObject{{"menu_id", 1}, {"quantity", 5}, {"tap_id", "77"}}
                                             << "Кран не найден";
        // The id is looked up as a plain value, quotes included, and matches no tap.
        QTest::newRow("create: quoted tap") << "create_keg_flow"
                                            << QJsonObject{{"menu_id", 1}, {"quantity", 5}, {"tap_id", "7' OR '1'='1"}}
                                            << "Кран не найден";
        QTest::newRow("create: busy tap") << "create_keg_flow"
                                          << QJsonObject{{"menu_id", 1}, {"quantity", 5}, {"tap_id", "8"}}
                                          << "К крану уже подключена кега";
        // A menu position without a nomenclature row and a position that doesn't exist end in the
        // same message.
        QTest::newRow("create: no nomenclature") << "create_keg_flow" << QJsonObject{{"menu_id", 3}, {"quantity", 5}}
                                                 << "Номенклатура не найден";
        QTest::newRow("create: unknown menu") << "create_keg_flow" << QJsonObject{{"menu_id", 404}, {"quantity", 5}}
                                              << "Номенклатура не найден";
        QTest::newRow("create: not a keg") << "create_keg_flow" << QJsonObject{{"menu_id", 2}, {"quantity", 5}}
                                           << "Номенклатура не является кегой";
        QTest::newRow("edit: volume before keg") << "edit_keg_flow"
                                                 << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 0}}
                                                 << "Объем кеги должен быть больше нуля";
        QTest::newRow("edit: unknown keg") << "edit_keg_flow" << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 5}}
                                           << "Не удалось найти кегу";
        // k-free has 5 of its 30 used, so a new volume of 3 would be less than what has already
        // been poured.
        QTest::newRow("edit: below used") << "edit_keg_flow"
                                          << QJsonObject{{"keg_uuid", "k-free"}, {"quantity", 3}, {"menu_id", 1}}
                                          << "Объем кеги не может быть меньше израсходованного";
        QTest::newRow("edit: busy tap") << "edit_keg_flow"
                                        << QJsonObject{{"keg_uuid", "k-free"}, {"quantity", 30}, {"tap_id", "8"}}
                                        << "К крану уже подключена кега";
        QTest::newRow("delete: unknown keg") << "delete_keg_flow" << QJsonObject{{"keg_uuid", "nope"}}
                                             << "Не удалось найти кегу";
        // No days is no shelf life; a value that is no count refuses the request whole.
        for (const QJsonValue &days : {QJsonValue(0), QJsonValue(-1), QJsonValue(2.5), QJsonValue("3"), QJsonValue()})
            QTest::addRow("attach: rotted_days %s", qPrintable(QJsonDocument(QJsonArray{days}).toJson(QJsonDocument::Compact)))
                << "attach_keg_flow" << QJsonObject{{"keg_uuid", "k-free"}, {"tap_id", "7"}, {"rotted_days", days}}
                << (days == QJsonValue(0) ? "Некоректный срок годности после открытия" : "Неверные данные");
        QTest::newRow("attach: tap before keg") << "attach_keg_flow"
                                                << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "77"}, {"rotted_days", 3}}
                                                << "Неудалось найти кран";
        // A tap id must arrive as a JSON string: the number 7 is refused although tap 7 exists and
        // is free.
        QTest::newRow("attach: numeric tap id") << "attach_keg_flow"
                                                << QJsonObject{{"keg_uuid", "k-free"}, {"tap_id", 7}, {"rotted_days", 3}}
                                                << "Неверные данные";
        QTest::newRow("attach: unknown keg") << "attach_keg_flow"
                                             << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "7"}, {"rotted_days", 3}}
                                             << "Не удалось найти кегу";
        // Tap 7 is free, so what refuses this request is the keg's own place on tap 8. The next
        // row is the reverse: a free keg and an occupied tap.
        QTest::newRow("attach: keg already on a tap") << "attach_keg_flow"
                                                      << QJsonObject{{"keg_uuid", "k-on-8"}, {"tap_id", "7"}, {"rotted_days", 3}}
                                                      << "Кег уже присоединина к крану Кран 7";
        QTest::newRow("attach: tap carries a keg") << "attach_keg_flow"
                                                   << QJsonObject{{"keg_uuid", "k-free"}, {"tap_id", "8"}, {"rotted_days", 3}}
                                                   << "К крану уже подключена кега";
        QTest::newRow("detach: unknown keg") << "detach_keg_flow" << QJsonObject{{"keg_uuid", "x' OR 1=1 --"}}
                                             << "Не удалось найти кегу";
        // A quantity that is not a number is refused as every typed value is (tst_flowparams).
        for (const QJsonValue &quantity : {QJsonValue(0), QJsonValue(-2), QJsonValue(0.0004)})
            QTest::addRow("spill: quantity %s", qPrintable(QJsonDocument(QJsonArray{quantity}).toJson(QJsonDocument::Compact)))
                << "spill_keg_flow" << QJsonObject{{"keg_uuid", "k-free"}, {"quantity", quantity}}
                << "Количество для списания должно быть больше нуля";
        // 30 less 5 used leaves 25, so 25.5 is too much.
        QTest::newRow("spill: more than left") << "spill_keg_flow"
                                               << QJsonObject{{"keg_uuid", "k-free"}, {"quantity", 25.5}}
                                               << "Нельзя списать больше, чем осталось";
    }
    void refusals()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        // Every row starts with the same two kegs: k-free on no tap with 25 left, and k-on-8,
        // which keeps tap 8 busy while tap 7 stays free.
        storeKeg("k-free", QString(), 30, 5);
        storeKeg("k-on-8", "8", 30, 0, 100, 0, 0);
        // Has to exist before the dispatch in order to see the line the flow logs.
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch(flow, args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        // A value its key does not admit is refused, naming the key, before the flow is made.
        const bool refusedValue = message == QStringLiteral("Неверные данные");
        // Tells the two kinds of refused value in the table apart: a numeric tap_id, or otherwise
        // a bad rotted_days. A new row with another malformed key needs its own case here.
        const QString refusedKey = args.value("tap_id").isDouble() ? QStringLiteral("tap_id") : QStringLiteral("rotted_days");
        QCOMPARE(outcome.description, refusedValue ? refusedKey : QString());
        verifyNothingWritten("k-free");
        // A refusal by the flow itself is logged exactly once, with an empty description.
        if (!refusedValue)
            QCOMPARE(log.matching("KEG] status=error msg=\"" + message + "\" desc=\"\"").size(), 1);
    }

    // A NaN spill cannot come through JSON; the flow refuses it all the same.
    void spillOfNaNIsRefused()
    {
        storeKeg("k-1", QString(), 30, 0);
        const FlowBench::Outcome outcome =
            m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", std::nan("")}});
        // No message is pinned here; the run has to fail and leave nothing behind.
        QVERIFY(!outcome.ok);
        verifyNothingWritten("k-1");
    }

    // The remainder is 30 - 4.5 = 25.5, and spilling exactly that much is allowed. The emptied keg
    // stays on tap 7, while the spill action carries no tap.
    void spillWholeRemainder()
    {
        storeKeg("k-1", "7", 30, 4.5);
        QVERIFY(m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", 25.5}}).ok);
        QCOMPARE(kegColumn("k-1", "used_quantity").toDouble(), 30.0);
        QCOMPARE(kegColumn("k-1", "tap_id").toString(), "7");
        QCOMPARE(actions("k-1"), QStringList({"spill::25.5"}));
        QCOMPARE(journalNames(), QStringList({"keg", "keg_action"}));
    }

    // Decimal volumes are compared to the millilitre: the last drop of a keg
    // can be spilled, however its used volume was summed, and not a drop more.
    void spillDecimalRemainder_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("spill");
        QTest::addColumn<bool>("accepted");
        // What ninety-nine sales of 0.3 leave in a double: 29.70000000000005.
        double poured = 0;
        // Adding in a loop is deliberate: 99 * 0.3 would round once and miss the error that
        // repeated addition builds up.
        for (int i = 0; i < 99; ++i)
            poured += 0.3;
        // In doubles 0.3 - 0.1 is 0.19999999999999998, a little under 0.2, so an unrounded
        // comparison would refuse this spill.
        QTest::newRow("0.3 keg, 0.1 used, 0.2 left") << 0.3 << 0.1 << 0.2 << true;
        QTest::newRow("0.3 keg, 0.1 used, 0.201") << 0.3 << 0.1 << 0.201 << false;
        // 30 - 29.70000000000005 falls just short of 0.3, the same trap with an error collected
        // over many pours.
        QTest::newRow("30 keg after 99 pours of 0.3, 0.3 left") << 30.0 << poured << 0.3 << true;
        QTest::newRow("30 keg after 99 pours of 0.3, 0.301") << 30.0 << poured << 0.301 << false;
        // The keg is full, so the refusal comes from the amount alone, which rounds to zero.
        QTest::newRow("less than a millilitre") << 30.0 << 0.0 << 0.0004 << false;
    }
    // Each accepted row spills the whole remainder, and the checks at the end rely on it: the used
    // volume must equal the keg's. An accepted row with a partial spill wouldn't fit them.
    void spillDecimalRemainder()
    {
        QFETCH(double, quantity);
        QFETCH(double, used);
        QFETCH(double, spill);
        QFETCH(bool, accepted);
        storeKeg("k-1", "7", quantity, used);
        const FlowBench::Outcome outcome = m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", spill}});
        QCOMPARE(outcome.ok, accepted);
        if (!accepted) {
            verifyNothingWritten("k-1");
            return;
        }
        // Stored to the millilitre: exactly the keg's volume, so no dust is left on the tap.
        QCOMPARE(kegColumn("k-1", "used_quantity").toDouble(), quantity);
        // QCOMPARE on doubles tolerates a tiny relative difference, so SQLite makes the strict
        // comparison: a remainder of even 1e-14 would give 1 here.
        QCOMPARE(m_bench->scalar("SELECT quantity > used_quantity FROM keg WHERE uuid = 'k-1'").toInt(), 0);
    }

    // A hundred spills of 0.3 empty a keg of 30 exactly; the next is refused.
    void spillsEmptyTheKegExactly()
    {
        storeKeg("k-1", "7", 30, 0);
        // Each run starts from the used volume the previous one stored, so an error left unrounded
        // would pile up over the hundred runs. The loop index is printed to show which spill
        // failed.
        for (int i = 0; i < 100; ++i)
            QVERIFY2(m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", 0.3}}).ok,
                     qPrintable(QString::number(i)));
        QCOMPARE(kegColumn("k-1", "used_quantity").toDouble(), 30.0);
        // 0.001 is large enough to count as a volume, so the refusal comes from the empty keg and
        // not from the check for a positive amount.
        const FlowBench::Outcome more = m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", 0.001}});
        QCOMPARE(more.message, QStringLiteral("Нельзя списать больше, чем осталось"));
    }

    // The edit compares to the millilitre too: a keg may be set to exactly
    // what was poured from it, however the pours were summed.
    void editToExactlyWhatIsUsed()
    {
        double poured = 0;
        for (int i = 0; i < 99; ++i)
            poured += 0.3;
        storeKeg("k-1", "7", 30, poured);
        // The tap is sent again because an edit without tap_id takes the keg off its tap. Naming
        // the tap it already hangs on doesn't count as a busy tap.
        const FlowBench::Outcome outcome =
            m_bench->dispatch("edit_keg_flow", {{"keg_uuid", "k-1"}, {"menu_id", 1}, {"quantity", 29.7}, {"tap_id", "7"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(kegColumn("k-1", "quantity").toDouble(), 29.7);
        // One thousandth below the 29.7 poured is enough to be refused, so the rounding forgives
        // only noise smaller than that.
        const FlowBench::Outcome less =
            m_bench->dispatch("edit_keg_flow", {{"keg_uuid", "k-1"}, {"menu_id", 1}, {"quantity", 29.699}, {"tap_id", "7"}});
        QCOMPARE(less.message, QStringLiteral("Объем кеги не может быть меньше израсходованного"));
    }

    // First attach opens the keg; after a detach a second attach keeps the dates.
    void attachDetachAttach()
    {
        const LocalZone local("Asia/Vladivostok");
        // Midnight in Vladivostok is 14:00 UTC of the day before, so working in UTC days would
        // give the end of 9 January and not of the 10th.
        const qint64 expired = QDateTime(QDate(2030, 1, 10), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
        storeKeg("k-1", QString(), 30, 0, 0, expired);
        storeKeg("k-2", QString(), 30, 0);
        QVERIFY(m_bench->dispatch("attach_keg_flow", {{"keg_uuid", "k-1"}, {"tap_id", "7"}, {"rotted_days", 3}}).ok);
        const qint64 opened = kegColumn("k-1", "opened_at").toLongLong();
        QVERIFY(opened > 0);
        QCOMPARE(kegColumn("k-1", "rotted_at").toLongLong(), opened + 259200);
        const qint64 endOfDay = QDateTime(QDate(2030, 1, 10), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
        QCOMPARE(kegColumn("k-1", "expired_at").toLongLong(), endOfDay);

        QVERIFY(m_bench->dispatch("detach_keg_flow", {{"keg_uuid", "k-1"}}).ok);
        QVERIFY(kegColumn("k-1", "tap_id").isNull() || kegColumn("k-1", "tap_id").toString().isEmpty());
        // Nine days are asked for, but the keg was opened by the first attach, so its spoiling
        // date must remain three days after that opening.
        QVERIFY(m_bench->dispatch("attach_keg_flow", {{"keg_uuid", "k-1"}, {"tap_id", "8"}, {"rotted_days", 9}}).ok);
        QCOMPARE(kegColumn("k-1", "opened_at").toLongLong(), opened);
        QCOMPARE(kegColumn("k-1", "rotted_at").toLongLong(), opened + 259200);
        QCOMPARE(kegColumn("k-1", "expired_at").toLongLong(), endOfDay);
        // The detach action names the tap being left, not the empty one that the keg row holds
        // afterwards.
        QCOMPARE(actions("k-1"), QStringList({"attach:7:0", "detach:7:0", "attach:8:0"}));

        // Detaching a keg on no tap succeeds with an action without tap.
        QVERIFY(m_bench->dispatch("detach_keg_flow", {{"keg_uuid", "k-2"}}).ok);
        QCOMPARE(actions("k-2"), QStringList({"detach::0"}));
    }

    // Delete of a keg on tap 8: "detach" first, then the keg, deleted and off its tap.
    void deleteKegOnTap()
    {
        storeKeg("k-1", "8", 30, 0);
        QVERIFY(m_bench->dispatch("delete_keg_flow", {{"keg_uuid", "k-1"}}).ok);
        const qint64 deleted = kegColumn("k-1", "deleted_at").toLongLong();
        // Greater than the 10 of the seeded row, so the time was set by this run; the next check
        // requires updated_at to be the same moment.
        QVERIFY(deleted > 10);
        QCOMPARE(kegColumn("k-1", "updated_at").toLongLong(), deleted);
        QVERIFY(kegColumn("k-1", "tap_id").toString().isEmpty());
        QCOMPARE(actions("k-1"), QStringList({"detach:8:0"}));
        // The reverse of a create on a tap, where the keg is journalled before its action.
        QCOMPARE(journalNames(), QStringList({"keg_action", "keg"}));
        // A deleted keg is found again and deleted again.
        QVERIFY(m_bench->dispatch("delete_keg_flow", {{"keg_uuid", "k-1"}}).ok);
    }

    // Edit: the dates whose keys are absent stay; markcode only with its key;
    // leaving the tap writes "detach", moving to a free tap "detach" + "attach".
    void editKeepsAbsentDatesAndJournalsTapMoves()
    {
        // Opened at 500, expiring at 600 and spoiling at 700: three different values, so a date
        // kept in the wrong column would show.
        storeKeg("k-1", "7", 30, 2, 500, 600, 700);
        m_bench->exec("UPDATE keg SET markcode = 'OLD', rr_status = 'ok' WHERE uuid = 'k-1'");
        // No tap_id means that the keg leaves tap 7. No markcode is sent either, and rr_status
        // comes without it, so the stored 'ok' must survive the value given here.
        QVERIFY(m_bench->dispatch("edit_keg_flow", {{"keg_uuid", "k-1"}, {"menu_id", 2}, {"quantity", 40},
                                                    {"rr_status", "ignored"}})
                    .ok);
        QCOMPARE(kegColumn("k-1", "quantity").toDouble(), 40.0);
        QCOMPARE(kegColumn("k-1", "used_quantity").toDouble(), 2.0);
        // Position 2 is a plain one that a create refuses; an edit takes its nomenclature.
        QCOMPARE(kegColumn("k-1", "nomenclature_id").toInt(), 2);
        QCOMPARE(kegColumn("k-1", "opened_at").toLongLong(), 500);
        QCOMPARE(kegColumn("k-1", "rotted_at").toLongLong(), 700);
        // The kept expiry date isn't left as it was: it still moves to the end of its local day.
        QCOMPARE(kegColumn("k-1", "expired_at").toLongLong(), IEditKegFlow::endOfDaySecs(600));
        QCOMPARE(kegColumn("k-1", "markcode").toString(), "OLD");
        QCOMPARE(kegColumn("k-1", "rr_status").toString(), "ok");
        QVERIFY(kegColumn("k-1", "tap_id").toString().isEmpty());
        QCOMPARE(actions("k-1"), QStringList({"detach:7:0"}));

        // The second edit sends what the first left out. The unknown menu position isn't refused
        // but stores nomenclature 0, and the empty markcode clears the old one because its key is
        // present, which lets rr_status through as well.
        QVERIFY(m_bench->dispatch("edit_keg_flow", {{"keg_uuid", "k-1"}, {"menu_id", 404}, {"quantity", 40},
                                                    {"tap_id", "7"}, {"opened_at", 1000}, {"rotted_days", 1},
                                                    {"markcode", ""}, {"rr_status", "new"}})
                    .ok);
        QCOMPARE(kegColumn("k-1", "nomenclature_id").toInt(), 0);
        QCOMPARE(kegColumn("k-1", "opened_at").toLongLong(), 1000);
        // The new opening time is the base: one day after 1000, replacing the 700 kept before.
        QCOMPARE(kegColumn("k-1", "rotted_at").toLongLong(), 1000 + 86400);
        QVERIFY(kegColumn("k-1", "markcode").toString().isEmpty());
        QCOMPARE(kegColumn("k-1", "rr_status").toString(), "new");
        QCOMPARE(kegColumn("k-1", "tap_id").toString(), "7");
        QCOMPARE(actions("k-1").last(), "attach:7:0");
    }

    // A failure after a save (the journal table gone) leaves neither save's rows.
    void failureAfterSaveRollsBackEverything()
    {
        storeKeg("k-1", QString(), 30, 0);
        // Makes each insert into keg_action fail inside SQLite, while the keg table itself still
        // accepts writes.
        m_bench->exec("CREATE TRIGGER no_actions BEFORE INSERT ON keg_action BEGIN SELECT RAISE(ABORT, 'boom'); END");
        LogCapture log;
        const FlowBench::Outcome outcome =
            m_bench->dispatch("attach_keg_flow", {{"keg_uuid", "k-1"}, {"tap_id", "7"}, {"rotted_days", 3}});
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.description.contains("boom") || outcome.message.contains("boom"));
        // Together with the updated_at check in verifyNothingWritten(), this shows that the keg's
        // side of the attach is undone along with the failed action.
        QVERIFY(kegColumn("k-1", "tap_id").toString().isEmpty());
        verifyNothingWritten("k-1");
        QCOMPARE(log.matching("[FLOW][ATTACHKEG] status=error").size(), 1);
    }

    // The keg right refuses every keg flow before anything is read or written.
    void kegRightIsRequired()
    {
        storeKeg("k-1", QString(), 30, 0);
        User user = m_bench->env().user.get();
        user.id = 5;
        // Eighteen characters make index 17 the last one. It alone is 'd' and the others remain
        // 'a', so the refusal hangs on that single place.
        user.access = QString(18, QLatin1Char('a')).replace(17, 1, QLatin1Char('d'));
        m_bench->env().user.set(user);
        // The request is valid in itself, 1 out of a full 30, so nothing but the missing right can
        // refuse it.
        const FlowBench::Outcome outcome = m_bench->dispatch("spill_keg_flow", {{"keg_uuid", "k-1"}, {"quantity", 1}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Недостаточно прав");
        verifyNothingWritten("k-1");
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc must be included after it;
// without that the meta-object code is missing and the test doesn't link.
KV_TEST_GUILESS_MAIN(TestKegFlows)
#include "tst_kegflows.moc"
