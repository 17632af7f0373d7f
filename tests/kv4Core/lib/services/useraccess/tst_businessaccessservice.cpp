/*
 * Exercises the access rules behind numbered and named user actions: each rule gets an argument
 * and answers with a permission flag and a refusal text. One test bench with a database and an
 * environment is built before the first test and shared by all of them. The init slot restores the
 * shift, terminal role and selected order before every data row, while rows stored by one test
 * stay in the database for those that follow. Most tests pair a data function with a body that
 * adjusts the environment or stores records, then compares the answer through one helper. The last
 * test drops tables, so it has to remain the last one declared.
 */
#include "appcore/appcore.h"
#include "entities/client.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "markingchecks.h"
#include "services/useraccess/businessaccessservice.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace FlowRecords;

namespace {

// Last name and birth date are fixed to the same values the form in clientUnique_data sends, so
// the first name alone decides whether a form describes the same person as a stored client.
Client client(const QString &uuid, const QString &first, const QString &phone, const QString &email = QString(),
              const QString &card = QString())
{
    Client client;
    client.setUuid(uuid);
    client.setCreatedAt(Past);
    client.setUpdatedAt(Past);
    client.firstname = first;
    client.lastname = QStringLiteral("Петров");
    client.date_birth = QStringLiteral("1990-05-01");
    client.phone_number = phone;
    client.email = email;
    client.card_number = card;
    return client;
}

// Builds an item that carries a marking code and the given check statuses. payOrder relies on both
// parts: it passes an empty status list for an unchecked item and clears the code again for an
// uncoded one.
ReceiptItem marked(const QString &uuid, const QString &receiptUuid, const QStringList &statuses)
{
    ReceiptItem line = item(uuid, receiptUuid);
    setMarkingChecks(line, QStringLiteral("MDEwNDYwNzQyODc4MDAyNDIxdGVzdA=="), statuses);
    return line;
}

} // namespace

// Every business rule asked on the main thread against a real point database,
// the way the screens ask it; flows ask the same service from their pool thread.
class TestBusinessAccessService : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and reset in cleanupTestCase, so every helper below needs it alive.
    // Because it is shared, tests that count or list records use uuids of their own.
    std::unique_ptr<FlowBench> m_bench;

    // With no argument the rule receives an invalid QVariant, which is how the tests ask about no
    // particular order.
    AccessResult check(int code, const QVariant &arg = {})
    {
        return m_bench->core().appServices().businessAccessService->check(code, arg);
    }
    BusinessAccessService &service() { return *m_bench->core().appServices().businessAccessService; }
    void setMaster(bool master)
    {
        // This replaces the whole terminal configuration with one that holds just the role; a test
        // needing another terminal setting would have to set it afterwards.
        m_bench->env().terminalConfig.set(TermianlConfig(QJsonObject{{QStringLiteral("is_master"), master}}));
    }
    void setMarkingMode(const QString &mode)
    {
        // The mode stays in force after the test, because init does not restore it; any test that
        // depends on marking has to set its own mode.
        m_bench->env().pointConfig.set(PointConfig(QJsonObject{{QStringLiteral("check_markcode_mode"), mode}}));
    }
    // No general shift stored, nor in the environment.
    void noGeneralShift()
    {
        // The table and the environment each hold the shift, and both must be emptied or the two
        // would disagree. The delete has no condition, so stored personal shifts go as well.
        m_bench->exec(QStringLiteral("DELETE FROM shift"));
        m_bench->env().generalShift.set(Shift());
    }
    // Ties the two halves of an answer together: an empty message must mean allowed, and any text
    // must mean refused. A failed QCOMPARE returns from this helper only, so the calling test
    // carries on to its next statement.
    static void compareResult(const AccessResult &result, const QString &message)
    {
        QCOMPARE(result.message, message);
        QCOMPARE(result.allowed, message.isEmpty());
    }

private Q_SLOTS:
    // o-empty: no receipts. o-items: a live item on its full receipt.
    // o-paid: paid. o-part: a paid full receipt, no live item. o-printed: an
    // unpaid printed advance receipt. o-advance: a paid advance receipt only.
    // o-predcheck: its pre-check printed. o-correction: an unpaid full receipt
    // waiting for a correction. o-corrected: the same receipt already paid.
    // o-discount: a full receipt with a base discount and one without.
    // o-discounted: every full receipt with a base discount.
    void initTestCase()
    {
        // The bench must exist before the first store, and these records serve all the tests, so a
        // test that changes one of them would alter the outcome of later ones.
        m_bench = std::make_unique<FlowBench>();
        Order paid = order("o-paid");
        paid.is_paid = true;
        Order predcheck = order("o-predcheck");
        predcheck.is_printed_predcheck = true;
        m_bench->store(QList<Order>{order("o-empty"), order("o-items"), paid, order("o-part"), order("o-printed"),
                                    order("o-advance"), predcheck, order("o-correction"), order("o-corrected"),
                                    order("o-discount"), order("o-discounted")});
        // The order itself is left unpaid, so a refusal for o-part can come only from its receipt.
        // It differs from o-advance in the receipt type: a paid full receipt blocks removal and
        // editing, a paid advance does not.
        Receipt part = receipt("r-part", "o-part");
        part.is_paid = true;
        Receipt printed = receipt("r-printed", "o-printed", "advance");
        printed.is_printed = true;
        Receipt advance = receipt("r-advance", "o-advance", "advance");
        advance.is_paid = true;
        Receipt correction = receipt("r-correction", "o-correction");
        correction.waiting_correction = true;
        // Both flags are set on purpose: waiting for a correction blocks the order only while the
        // receipt is unpaid, so code 8 refuses o-correction and allows o-corrected.
        Receipt corrected = receipt("r-corrected", "o-corrected");
        corrected.waiting_correction = true;
        corrected.is_paid = true;
        // One discount is given as a percent and the other, below, as a sum, so the undo rule has
        // to recognise either form.
        Receipt percent = receipt("r-percent", "o-discount");
        percent.discount_base_percent = 10;
        Receipt sum = receipt("r-sum", "o-discounted");
        sum.discount_base_sum = 500;
        m_bench->store(QList<Receipt>{receipt("r-items", "o-items"), part, printed, advance, correction, corrected,
                                      percent, receipt("r-bare", "o-discount"), sum});
        // Two items on the same receipt, one with a discount of 150 and one without, show that
        // code 13 judges the single item and not its receipt.
        ReceiptItem discounted = item("i-discounted", "r-items");
        discounted.discount_amount = 150;
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-items"), discounted});
    }
    void cleanupTestCase() { m_bench.reset(); }
    void init()
    {
        // QtTest runs init before every data row, not just every test function. The old shift is
        // removed before a new one is opened, so each row starts with one open general shift, no
        // personal shift, no selected order and the main terminal role.
        noGeneralShift();
        m_bench->openShift();
        m_bench->env().personalShift.set(Shift());
        m_bench->env().selectedOrder.set(Order());
        setMaster(true);
    }

    void orderRules_data()
    {
        // The uuid column names an order for codes 5 to 8 and a receipt item for code 13. An empty
        // message means that the action is allowed.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("message");
        QTest::newRow("remove empty") << 5 << "o-empty" << "";
        QTest::newRow("remove unknown") << 5 << "nope" << "Невалидный заказ";
        // Live items block removal only; the same order passes the editing rule under code 6
        // further down.
        QTest::newRow("remove with items") << 5 << "o-items" << "Сначала удалите позиции из заказа";
        QTest::newRow("remove paid") << 5 << "o-paid" << "Заказ оплачен";
        QTest::newRow("remove part paid") << 5 << "o-part" << "Заказ частично оплачен";
        QTest::newRow("remove printed") << 5 << "o-printed" << "В заказе чек ожидает подтверждения";
        QTest::newRow("remove paid advance") << 5 << "o-advance" << "";
        // The quotes must be taken as part of the uuid. Spliced into a query as text, the
        // condition would match every order, and the answer would no longer be that the order is
        // invalid.
        QTest::newRow("remove quoted uuid") << 5 << "o-empty' OR '1'='1" << "Невалидный заказ";
        QTest::newRow("edit with items") << 6 << "o-items" << "";
        QTest::newRow("edit paid") << 6 << "o-paid" << "Заказ оплачен";
        QTest::newRow("edit part paid") << 6 << "o-part" << "Заказ частично оплачен";
        QTest::newRow("edit printed") << 6 << "o-printed" << "В заказе чек ожидает подтверждения";
        QTest::newRow("edit paid advance") << 6 << "o-advance" << "";
        QTest::newRow("predcheck printed") << 7 << "o-predcheck" << "Предчек распечатан";
        QTest::newRow("predcheck not printed") << 7 << "o-empty" << "";
        QTest::newRow("correction waiting") << 8 << "o-correction" << "В заказе чек ожидает коррекции";
        QTest::newRow("correction paid") << 8 << "o-corrected" << "";
        QTest::newRow("correction none") << 8 << "o-items" << "";
        QTest::newRow("undo item discount") << 13 << "i-discounted" << "";
        QTest::newRow("undo item without discount") << 13 << "i-1" << "Скидка отсутствует";
        QTest::newRow("undo unknown item") << 13 << "i-1' OR '1'='1" << "Невалидная позиция";
        // The codes used in these tests run from 0 to 15, so 16 and -1 lie just outside both ends.
        // An existing order is passed to show that the refusal is about the code.
        QTest::newRow("unknown code") << 16 << "o-empty" << "Неизвестное действие";
        QTest::newRow("negative code") << -1 << "o-empty" << "Неизвестное действие";
    }
    void orderRules()
    {
        QFETCH(int, code);
        QFETCH(QString, uuid);
        QFETCH(QString, message);
        compareResult(check(code, uuid), message);
    }

    // Editing, the pre-check, the correction test, the payment test and the
    // receipt-discount undo judge the order they are given, whichever order
    // is selected here; without one they judge no order.
    void rulesJudgeTheNamedOrderOnly_data()
    {
        // Each named order is paired with one that would get the opposite answer, so a rule that
        // looked at the selected order instead would fail on the second pass of the loop.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");
        QTest::newRow("edit") << 6 << "o-paid" << "o-empty" << "Заказ оплачен";
        QTest::newRow("predcheck") << 7 << "o-predcheck" << "o-empty" << "Предчек распечатан";
        QTest::newRow("correction") << 8 << "o-correction" << "o-items" << "В заказе чек ожидает коррекции";
        QTest::newRow("undo receipt discount, none") << 12 << "o-empty" << "o-discounted" << "Скидка отсутствует";
        QTest::newRow("undo receipt discount, held") << 12 << "o-discounted" << "o-empty" << "";
    }
    void rulesJudgeTheNamedOrderOnly()
    {
        QFETCH(int, code);
        QFETCH(QString, named);
        QFETCH(QString, other);
        QFETCH(QString, message);
        // The same question is asked with the named order selected, then the other one, then none,
        // and the answer may not change.
        for (const QString &selected : {named, other, QString()}) {
            // The selected record is built afresh and lacks the paid and pre-check flags that
            // initTestCase stored. The expected refusals therefore have to come from the database
            // row, not from this copy.
            m_bench->env().selectedOrder.set(selected.isEmpty() ? Order() : order(selected));
            compareResult(check(code, named), message);
        }
        // Asked about no order, a rule judges no order, whatever is selected.
        m_bench->env().selectedOrder.set(order(named));
        // The message depends on the code: editing, pre-check and correction find nothing to
        // object to, whereas undoing a discount is refused because without an order there is no
        // discount to undo.
        compareResult(check(code), code == 12 ? QStringLiteral("Скидка отсутствует") : QString());
    }

    // Undoing a receipt discount looks at the named order's full receipts.
    void undoReceiptDiscount_data()
    {
        // Despite the column's name, the value is passed as the argument; the environment keeps
        // the empty order that init put there.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        // The receipt discount is the order's rule: held by any receipt (or
        // set on the order) it can be undone, whatever each receipt's share;
        // with none set there is nothing to undo.
        QTest::newRow("one receipt without") << "o-discount" << "";
        QTest::newRow("all discounted") << "o-discounted" << "";
        QTest::newRow("no receipts") << "o-empty" << "Скидка отсутствует";
        QTest::newRow("no full receipt") << "o-advance" << "Скидка отсутствует";
    }
    void undoReceiptDiscount()
    {
        QFETCH(QString, selected);
        QFETCH(QString, message);
        compareResult(check(12, selected), message);
    }

    void shiftRules_data()
    {
        // The edit column holds the answer for both editing (6) and removal (5). A closed shift
        // stops creating, editing and removing alike, but a missing shift stops only creating.
        QTest::addColumn<bool>("opened");
        QTest::addColumn<qint64>("closedAt");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("edit");
        QTest::newRow("open") << true << qint64(0) << "" << "";
        QTest::newRow("closed") << true << qint64(1700000500) << "Смена закрыта" << "Смена закрыта";
        QTest::newRow("none") << false << qint64(0) << "Общая смена еще не открыта" << "";
    }
    void shiftRules()
    {
        QFETCH(bool, opened);
        QFETCH(qint64, closedAt);
        QFETCH(QString, create);
        QFETCH(QString, edit);
        // The bench has already opened a shift in init, so the open row needs no step here, and
        // closing acts on that same shift.
        if (!opened)
            noGeneralShift();
        else if (closedAt != 0)
            m_bench->closeShift(closedAt);
        compareResult(check(9), create);
        // An empty order gives neither rule a reason of its own to refuse, so any message here is
        // about the shift.
        QCOMPARE(check(6, "o-empty").message, edit);
        QCOMPARE(check(5, "o-empty").message, edit);
    }

    // Opening the general shift and the personal shifts, by the terminal's
    // role and the shifts the environment holds.
    void openingRules_data()
    {
        // The terminal role affects only the general shift; the personal columns are the same for
        // both roles. In the last row the general shift is open and yet the role is the reason
        // given, so the role is judged first.
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("general");
        QTest::addColumn<bool>("personal");
        QTest::addColumn<QString>("openShift");
        QTest::addColumn<QString>("openPersonal");
        QTest::addColumn<QString>("closePersonal");
        const QString notMaster = QStringLiteral("Открывать смену можно только на главном терминале");
        const QString generalOpen = QStringLiteral("Общая смена уже открыта");
        const QString noGeneral = QStringLiteral("Общая смена еще не открыта");
        const QString personalOpen = QStringLiteral("Личная смена уже открыта");
        const QString noPersonal = QStringLiteral("Личная смена еще не открыта");
        QTest::newRow("master, nothing open") << true << false << false << "" << noGeneral << noPersonal;
        QTest::newRow("master, general open") << true << true << false << generalOpen << "" << noPersonal;
        QTest::newRow("master, both open") << true << true << true << generalOpen << personalOpen << "";
        QTest::newRow("secondary, nothing open") << false << false << false << notMaster << noGeneral << noPersonal;
        QTest::newRow("secondary, general open") << false << true << false << notMaster << "" << noPersonal;
    }
    void openingRules()
    {
        QFETCH(bool, master);
        QFETCH(bool, general);
        QFETCH(bool, personal);
        setMaster(master);
        if (!general)
            noGeneralShift();
        // The personal shift is put both in the database and in the environment, linked to the
        // general shift and to the current user. The next init clears both copies.
        if (personal) {
            Shift shift;
            shift.setUuid(QStringLiteral("personal-1"));
            shift.type = QStringLiteral("personal");
            shift.parent_uuid = QStringLiteral("shift-1");
            shift.user_id = m_bench->env().user.get().id;
            shift.created_at = Past;
            m_bench->store(shift);
            m_bench->env().personalShift.set(shift);
        }
        // QTEST compares the value with the current row's column of that name, so no QFETCH is
        // needed for the three messages.
        QTEST(check(0).message, "openShift");
        QTEST(check(3).message, "openPersonal");
        QTEST(check(4).message, "closePersonal");
        // Asking by name must lead to the same rule as asking by number, whatever the row's
        // outcome.
        QCOMPARE(service().accessTo(QStringLiteral("open_shift")), check(0).allowed);
    }

    // The 24-hour limit of transactions, and who may make fiscal ones.
    void createTransaction_data()
    {
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QJsonObject>("arg");
        QTest::addColumn<QString>("message");
        // This has to equal the opening time the bench gives its shift, since every boundary row
        // below is counted from it.
        const qint64 opened = 1700000000;
        const auto at = [](qint64 processedAt, bool fiscal = false) {
            return QJsonObject{{QStringLiteral("processed_at"), processedAt}, {QStringLiteral("is_fiscal"), fiscal}};
        };
        const QString tooLate = QStringLiteral("Смена превысила 24 часа. Транзакция невозможна.");
        const QString tooEarly = QStringLiteral("Нельзя провести транзакцию раньше открытия смены");
        QTest::newRow("at the opening") << true << true << at(opened) << "";
        // The limit is inclusive: 86400 seconds is 24 * 60 * 60, so 1700086400 still passes and
        // 1700086401 is too late.
        QTest::newRow("24 hours on") << true << true << at(opened + 86400) << "";
        QTest::newRow("a second past 24 hours") << true << true << at(opened + 86401) << tooLate;
        QTest::newRow("a second before the opening") << true << true << at(opened - 1) << tooEarly;
        // The extremes guard the arithmetic as well as the rule. Subtracting the opening time from
        // the smallest qint64 does not fit in a qint64, so a plain difference could give the wrong
        // sign.
        QTest::newRow("far future") << true << true << at(std::numeric_limits<qint64>::max()) << tooLate;
        QTest::newRow("far past") << true << true << at(std::numeric_limits<qint64>::min()) << tooEarly;
        // An absent time counts as earlier than the opening, so it is refused and not replaced by
        // the present moment.
        QTest::newRow("missing time") << true << true << QJsonObject() << tooEarly;
        QTest::newRow("shift not open") << true << false << at(opened) << "Общая смена еще не открыта";
        // The role matters only for fiscal transactions. The two rows below show that a secondary
        // terminal may make other ones, still within the 24 hours.
        QTest::newRow("fiscal on secondary")
            << false << true << at(opened, true) << "Проводить фискальные транзакции можно только на главном терминале";
        QTest::newRow("not fiscal on secondary") << false << true << at(opened + 10) << "";
        QTest::newRow("not fiscal on secondary, late") << false << true << at(opened + 86401) << tooLate;
    }
    void createTransaction()
    {
        QFETCH(bool, master);
        QFETCH(bool, open);
        QFETCH(QJsonObject, arg);
        QFETCH(QString, message);
        setMaster(master);
        if (!open)
            noGeneralShift();
        // The argument may arrive as a JSON object or as a variant map, and both forms must give
        // the same answer.
        compareResult(check(2, arg), message);
        compareResult(check(2, arg.toVariantMap()), message);
    }

    // Closing the shift lists the orders with unpaid receipts, then the other
    // unpaid orders of the shift; only the main terminal may close it.
    void closeShift()
    {
        // A shift with its own uuid replaces the one from init, so the unpaid orders of the shared
        // records do not count and the first check can allow closing.
        noGeneralShift();
        m_bench->openShift(QStringLiteral("shift-close"));
        QCOMPARE(check(1).message, QString());
        QVERIFY(check(1).allowed);
        Order twelve = order("o-12");
        twelve.number = QStringLiteral("12");
        twelve.shift_uuid = QStringLiteral("shift-close");
        Order fifteen = order("o-15");
        fifteen.number = QStringLiteral("15");
        fifteen.shift_uuid = QStringLiteral("shift-close");
        // Deleted but otherwise like order 15, it must not appear in the list: number 16 is
        // missing from the expected text.
        Order gone = order("o-gone");
        gone.number = QStringLiteral("16");
        gone.shift_uuid = QStringLiteral("shift-close");
        gone.deleted_at = Past;
        m_bench->store(QList<Order>{twelve, fifteen, gone});
        // Two unpaid receipts on one order check that its number is listed once.
        Receipt unpaid = receipt("r-12", "o-12");
        unpaid.shift_uuid = QStringLiteral("shift-close");
        Receipt second = receipt("r-12b", "o-12");
        second.shift_uuid = QStringLiteral("shift-close");
        m_bench->store(QList<Receipt>{unpaid, second});
        // Order 12 is itself unpaid too, but having been named for its receipts it is not repeated
        // on the second line. Order 15 has no receipts, so it appears only there.
        compareResult(check(1), "Не оплачены чеки в заказах: 12\nНе закрыты заказы: 15");
        // The unpaid orders are still present, yet the answer speaks of the role alone, so the
        // role is judged before the orders are listed.
        setMaster(false);
        compareResult(check(1), "Закрывать смену можно только на главном терминале");
    }

    // How many units may go without a reason: units not in work are taken
    // first, newest item first.
    void deletionReason_data()
    {
        QTest::addColumn<QVariant>("items");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        const QString reason = QStringLiteral("Позиция в работе, нужно указать причину");
        const QStringList three{QStringLiteral("d-old"), QStringLiteral("d-mid"), QStringLiteral("d-new")};
        // With one unit each and d-mid in work, a count of 2 is covered by d-new and d-old and
        // needs no reason. A count of 3 reaches d-mid, and then the reason is required.
        QTest::newRow("count 2 over 1, 1 in work, 1") << QVariant(three) << 2 << "";
        QTest::newRow("count 3 over 1, 1 in work, 1") << QVariant(three) << 3 << reason;
        QTest::newRow("count 1 over 1") << QVariant(QStringList{QStringLiteral("d-new")}) << 1 << "";
        QTest::newRow("count 1 over the one in work") << QVariant(QStringList{QStringLiteral("d-mid")}) << 1 << reason;
        // The count may exceed the quantity: half a unit not in work covers a request for 1
        // without a reason.
        QTest::newRow("count 1 over a half") << QVariant(QStringList{QStringLiteral("d-half")}) << 1 << "";
        // With no items to judge the rule asks for a reason, even for a count of 0. A list of
        // numbers and a uuid that matches nothing, below, end the same way.
        QTest::newRow("empty list") << QVariant(QStringList()) << 0 << reason;
        QTest::newRow("json array") << QVariant(QJsonArray{QStringLiteral("d-new"), QStringLiteral("d-old")}) << 2
                                    << "";
        QTest::newRow("not texts") << QVariant(QVariantList{1, 2}) << 0 << reason;
        QTest::newRow("quoted uuid") << QVariant(QStringList{QStringLiteral("d-new') OR ('1'='1")}) << 1 << reason;
    }
    void deletionReason()
    {
        QFETCH(QVariant, items);
        QFETCH(int, count);
        QFETCH(QString, message);
        ReceiptItem older = item("d-old", "r-items");
        older.created_at = Past;
        // The item in work lies between the other two in time. Taking units purely by age, from
        // either end, would reach it second and demand a reason for a count of 2, so that row
        // proves the free units go first.
        ReceiptItem middle = item("d-mid", "r-items");
        middle.created_at = Past + 1;
        middle.in_work = true;
        ReceiptItem newer = item("d-new", "r-items");
        newer.created_at = Past + 2;
        ReceiptItem half = item("d-half", "r-items");
        half.quantity = 0.5;
        // The body runs once per data row, so the same four uuids are stored again each time.
        m_bench->store(QList<ReceiptItem>{older, middle, newer, half});
        const QVariantMap arg{{QStringLiteral("item_uuids"), items}, {QStringLiteral("count"), count}};
        compareResult(check(14, arg), message);
    }

    // Applying a discount asks whether its schedule admits the present moment.
    void applyReadyDiscount()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The schedule is keyed by the English day name in lower case, such as "monday". The C
        // locale keeps the key independent of the language of the machine running the test.
        const QString day = QLocale::c().dayName(now.date().dayOfWeek()).toLower();
        // A one-instant range two minutes away cannot admit the check made now.
        const QString instant = now.time().addSecs(120).toString(QStringLiteral("hh:mm"));
        const QJsonObject closed{{day, QJsonArray{QJsonArray{instant, instant}}}};
        compareResult(check(15, closed), "Срок действия скидки истек");
        // A day with an empty list of ranges, like a schedule without that day at all, sets no
        // limit and admits the discount.
        compareResult(check(15, QJsonObject{{day, QJsonArray()}}), "");
        compareResult(check(15, QJsonObject()), "");
        // Morning, then noon over midnight: together the whole day.
        const QJsonArray wholeDay{closed.value(day).toArray().at(0), QJsonArray{"00:00", "12:00"},
                                  QJsonArray{"12:00", "00:00"}};
        compareResult(check(15, QJsonObject{{day, wholeDay}}), "");
    }

    // Paying needs an unpaid receipt and marked items that passed their checks
    // under the point's marking mode; each reason is named once.
    void payOrder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        const QString prefix = QStringLiteral("Маркировка не прошла проверку: ");
        // The rule looks for an unpaid receipt, so a paid order, an order without receipts and an
        // unknown uuid all get the same answer.
        QTest::newRow("all paid") << "basic" << "p-paid" << "Заказ уже оплачен!";
        QTest::newRow("no receipts") << "basic" << "o-empty" << "Заказ уже оплачен!";
        QTest::newRow("unknown order") << "basic" << "nope" << "Заказ уже оплачен!";
        QTest::newRow("clean items") << "basic" << "p-clean" << "";
        // The same order is refused in the next row under "basic", so here it is the mode alone
        // that switches the marking checks off.
        QTest::newRow("none mode") << "none" << "p-bad" << "";
        QTest::newRow("basic") << "basic" << "p-bad"
                               << prefix + "есть заблокированные товары, есть товары не прошедшие проверку";
        QTest::newRow("strict, all succeeded") << "strict" << "p-clean" << "";
        // An unset mode is not taken as "none": even items whose checks all succeeded are refused.
        QTest::newRow("empty mode") << "" << "p-clean" << prefix + "неизвестный статус";
    }
    void payOrder()
    {
        QFETCH(QString, mode);
        QFETCH(QString, selected);
        QFETCH(QString, message);
        // None of these orders is flagged as paid, so p-paid can be refused only because its one
        // receipt is.
        m_bench->store(QList<Order>{order("p-paid"), order("p-clean"), order("p-bad")});
        Receipt paid = receipt("pr-paid", "p-paid");
        paid.is_paid = true;
        // Gives p-bad a paid receipt beside its unpaid one. The pending item on it checks that
        // marking on paid receipts adds nothing to the answer.
        Receipt paidAdvance = receipt("pr-paid-advance", "p-bad", "advance");
        paidAdvance.is_paid = true;
        m_bench->store(QList<Receipt>{paid, receipt("pr-clean", "p-clean"), receipt("pr-bad", "p-bad"), paidAdvance});
        const QStringList blocked{QStringLiteral("blocked")};
        const QStringList lmError{QStringLiteral("success"), QStringLiteral("error"), QStringLiteral("success")};
        const QStringList allSuccess{QStringLiteral("success"), QStringLiteral("success"), QStringLiteral("success")};
        // It keeps its blocked status but loses the code, so it is no longer a marked item to be
        // judged.
        ReceiptItem uncoded = marked("pi-uncoded", "pr-bad", blocked);
        uncoded.markcode.clear();
        m_bench->store(QList<ReceiptItem>{
            marked("pi-paid", "pr-paid", blocked), marked("pi-clean", "pr-clean", allSuccess),
            marked("pi-blocked", "pr-bad", blocked), marked("pi-blocked-2", "pr-bad", blocked),
            marked("pi-lm", "pr-bad", lmError), marked("pi-on-paid", "pr-paid-advance", {"pending"}), uncoded,
            marked("pi-unchecked", "pr-bad", {})});
        setMarkingMode(mode);
        compareResult(check(10, selected), message);
    }

    // A client may not repeat another live client's name and birth date,
    // phone, e-mail (any case) or card; the client being edited is passed over.
    void clientUnique_data()
    {
        QTest::addColumn<QJsonObject>("form");
        QTest::addColumn<QString>("message");
        // The form uses the screen's own keys, which differ from the client's field names. An
        // empty uuid stands for a new client; a filled one names the client being edited.
        const auto form = [](const QString &first, const QString &phone, const QString &email = QString(),
                             const QString &card = QString(), const QString &uuid = QString()) {
            return QJsonObject{{QStringLiteral("firstName"), first},       {QStringLiteral("lastName"), "Петров"},
                               {QStringLiteral("bornDate"), "1990-05-01"}, {QStringLiteral("phone"), phone},
                               {QStringLiteral("email"), email},           {QStringLiteral("cardNumber"), card},
                               {QStringLiteral("uuid"), uuid}};
        };
        QTest::newRow("new") << form("Олег", "+79000000009", "new@mail.ru", "C-9") << "";
        QTest::newRow("same person") << form("Иван", "+79000000009") << "Данный клиент зарегистрирован.\n";
        QTest::newRow("same phone") << form("Олег", "+79000000001") << "Данный номер телефона занят.\n";
        // All clashes with one client are reported together, each on its own line ending in a line
        // break.
        QTest::newRow("phone and card")
            << form("Олег", "+79000000001", "", "C-1") << "Данный номер телефона занят.\nДанный номер карты занят.\n";
        QTest::newRow("email in other case") << form("Олег", "", "IVAN@Mail.RU") << "Данный email занят.\n";
        // Lowering only ASCII letters would miss this clash, so the comparison has to handle
        // Cyrillic as well.
        QTest::newRow("cyrillic email in other case") << form("Олег", "", "АННА@ПОЧТА.РФ") << "Данный email занят.\n";
        QTest::newRow("card") << form("Олег", "", "", "C-1") << "Данный номер карты занят.\n";
        // Only the e-mail ignores case; cards and names, as in the next row, must match exactly.
        QTest::newRow("card in other case") << form("Олег", "", "", "c-1") << "";
        QTest::newRow("name in other case") << form("иван", "") << "";
        // The stored client Анна has no phone, and two empty phones must not count as the same
        // number.
        QTest::newRow("no phone beside a client without one") << form("Олег", "") << "";
        // Every field equals the stored ones, so only the uuid keeps the client from clashing with
        // itself.
        QTest::newRow("editing itself") << form("Иван", "+79000000001", "ivan@mail.ru", "C-1", "c-ivan") << "";
        QTest::newRow("deleted client") << form("Олег", "+79000000003") << "";
        // The form clashes with two clients: by e-mail with c-ivan, and by name and phone with
        // c-petr. Only c-ivan's clash is reported, so messages from different clients are not
        // merged.
        QTest::newRow("first clash decides") << form("Пётр", "+79000000002", "ivan@mail.ru")
                                             << "Данный email занят.\n";
        QTest::newRow("quoted values") << form("' OR '1'='1", "' OR '1'='1", "' OR '1'='1", "' OR '1'='1") << "";
    }
    void clientUnique()
    {
        QFETCH(QJsonObject, form);
        QFETCH(QString, message);
        // Its phone ends in 03, which the "deleted client" row reuses and is allowed to take.
        Client gone = client("c-gone", "Удалён", "+79000000003");
        gone.deleted_at = Past;
        m_bench->store(QList<Client>{client("c-ivan", "Иван", "+79000000001", "ivan@mail.ru", "C-1"),
                                     client("c-anna", "Анна", "", "анна@почта.рф"),
                                     client("c-petr", "Пётр", "+79000000002"), gone});
        compareResult(check(11, form), message);
    }

    // The screens ask by name: a callback with false or the refusal text, a
    // plain answer, and "Неизвестное действие" for a name that is not known.
    void askByName()
    {
        QJSEngine engine;
        // The function looks up the global calls array only when it runs, so the array may be
        // created on the next line.
        QJSValue cb = engine.evaluate(QStringLiteral("(function (answer) { calls.push(answer); })"));
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        const auto calls = [&engine] { return engine.globalObject().property(QStringLiteral("calls")).toVariant(); };
        service().can(QStringLiteral("create_order"), cb);
        // An allowed action is reported as false, meaning no objection; a refused one passes its
        // text instead.
        QCOMPARE(calls(), QVariant(QVariantList{false}));
        noGeneralShift();
        service().can(QStringLiteral("open_shift"), cb);
        // With the role taken away and a shift open again, the third answer is the role's refusal.
        // The fourth shows that names are case-sensitive, and the fifth that a rule asked without
        // its argument still answers.
        setMaster(false);
        m_bench->openShift();
        service().can(QStringLiteral("open_shift"), cb);
        service().can(QStringLiteral("Open_Shift"), cb);
        service().can(QStringLiteral("need_deleted_reason_for_receipt_item"), cb);
        QCOMPARE(calls(), QVariant(QVariantList{false, false, "Открывать смену можно только на главном терминале",
                                                "Неизвестное действие", "Позиция в работе, нужно указать причину"}));
        QVERIFY(!service().accessTo(QStringLiteral("open_shift")));
        QVERIFY(!service().accessTo(QStringLiteral("no_such_action")));
        // No order is named and the shift is open, so the editing rule has nothing to object to.
        QVERIFY(service().accessTo(QStringLiteral("edit_order")));
        // An undefined callback must be tolerated; returning from this call is the whole check.
        service().can(QStringLiteral("create_order"), QJSValue());
    }

    // A query that fails inside a rule refuses with the failure's text, and
    // nothing escapes to the screen that asked. Last: it drops tables.
    void failingQueryRefuses()
    {
        // QtTest runs the slots in the order they are declared, so a test added below this one
        // would find these tables gone. The shift table stays, because init still needs it.
        m_bench->exec(QStringLiteral("DROP TABLE receipt"));
        m_bench->exec(QStringLiteral("DROP TABLE client"));
        // While the tables stood, removal (5) and editing (6) allowed o-empty, so their refusal
        // here comes from the failed query.
        for (const int code : {1, 5, 6, 10, 11}) {
            const AccessResult result = check(code, QStringLiteral("o-empty"));
            // The code is given as the failure message, since the loop would not otherwise show
            // which rule broke.
            QVERIFY2(!result.allowed, qPrintable(QString::number(code)));
            QVERIFY2(!result.message.isEmpty(), qPrintable(QString::number(code)));
        }
        QJSEngine engine;
        QJSValue cb = engine.evaluate(QStringLiteral("(function (answer) { calls.push(answer); })"));
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        service().can(QStringLiteral("close_shift"), cb);
        const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
        // Exactly one call: a failure may neither leave the screen without an answer nor answer it
        // twice.
        QCOMPARE(calls.property(QStringLiteral("length")).toInt(), 1);
        // It must be text, because false would tell the screen that the action is allowed.
        QVERIFY(calls.property(0).isString());
        QVERIFY(!calls.property(0).toString().isEmpty());
        QVERIFY(!service().accessTo(QStringLiteral("pay_order")));
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is declared in a source file;
// it supplies the meta-object through which QtTest finds the private slots.
KV_TEST_GUILESS_MAIN(TestBusinessAccessService)
#include "tst_businessaccessservice.moc"
