/*
 * Dispatches "create_client" against a fresh bench for each test row and checks what the run
 * leaves behind: the client row, the journal row, the tables announced, the log line and the
 * outcome handed to the caller. Requests go in as JSON objects through create(), stored clients
 * are seeded by storeClient(), and results are read back column by column. The discount stored in
 * init() supplies the amounts behind the expected bonuses. Where announcements are compared,
 * clearSeen() has to come after the seeding or an earlier run. The birthday window is tested
 * apart, by a static call with fixed dates.
 */
#include "entities/client.h"
#include "entities/discount.h"
#include "flowbench.h"
#include "flows/shift/createclientflow.h"
#include "logcapture.h"
#include "testcaseregistry.h"

#include <QDate>
#include <QTest>

// "create_client" over a real point database: the name split, the welcome and
// birthday bonus of a new client, the rewrite of a stored one, the uniqueness
// rule, and that a refused or failed run leaves neither row nor journal row.
class TestCreateClientFlow : public QObject
{
    Q_OBJECT
private:
    // Replaced in init() and released in cleanup(), which QTest runs around each data row too, so
    // counts start at zero and a trigger made by one test does not reach the next.
    std::unique_ptr<FlowBench> m_bench;

    // Goes by flow name instead of constructing the flow, so the check of argument types is
    // covered as well; the numeric phone in createsANewClient() relies on it.
    FlowBench::Outcome create(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("create_client"), args);
    }
    // Discount 7: welcome 500, birthday 300 from 3 days before to 3 days after.
    void storeDiscount()
    {
        // The id is fixed because storeClient() and the requests with "discountId" refer to 7. A
        // new client with this discount gets 500 outside the birthday window and 500 + 300 = 800
        // inside it.
        m_bench->exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                      "welcome_bonus, birthday_bonus, birthday_before_days, birthday_after_days) "
                      "VALUES (7, 'bonus', 'Клуб', 0, 0, 'client', 'in', 'percent', 500, 300, 3, 3)");
    }
    // Puts a row in place without running the flow, so the uniqueness rule does not apply to the
    // seed. The balance of 1234, discount 7 and the old timestamps are recognisable values: the
    // rewrite test reads from them which columns survived.
    void storeClient(const QString &uuid, const QString &firstname, const QString &lastname, const QString &born,
                     const QString &phone, const QString &email, const QString &card, bool deleted = false)
    {
        Client client;
        client.setUuid(uuid);
        client.setCreatedAt(1700000000);
        client.setUpdatedAt(1700000000);
        client.firstname = firstname;
        client.lastname = lastname;
        client.date_birth = born;
        client.phone_number = phone;
        client.email = email;
        client.card_number = card;
        client.bonus_balance = 1234;
        client.discount_id = 7;
        // A deleted client is a row with a non-zero deleted_at. It stays in the table, so
        // clientCount() still includes it.
        client.deleted_at = deleted ? 1700000500 : 0;
        m_bench->store(client);
    }
    // SQL placeholders bind values, not identifiers, so the column name is formatted into the
    // statement and has to be a literal from the test; the uuid is bound.
    QVariant column(const QString &uuid, const char *name)
    {
        return m_bench->scalar(QStringLiteral("SELECT %1 FROM client WHERE uuid = ?").arg(QLatin1String(name)), {uuid});
    }
    // Finds the client just inserted, whose generated uuid the flow does not return. It suits
    // insertions only: a rewritten client keeps its rowid and need not come out first.
    QString newestUuid() { return m_bench->scalar("SELECT uuid FROM client ORDER BY rowid DESC LIMIT 1").toString(); }
    int clientCount() { return m_bench->scalar("SELECT COUNT(*) FROM client").toInt(); }
    // The days are added first, then the years taken off: with today 2026-03-10, (-2, 30) gives
    // 2026-03-08 and then 1996-03-08. The format is the ISO form that the bonus rows need for the
    // date to count.
    static QString daysFromToday(int days, int yearsBack = 0)
    {
        return QDate::currentDate().addDays(days).addYears(-yearsBack).toString(QStringLiteral("yyyy-MM-dd"));
    }

private Q_SLOTS:
    // The discount needs the database of the new bench, so the order is fixed.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        storeDiscount();
    }
    void cleanup() { m_bench.reset(); }

    void splitsTheFullName_data()
    {
        // A QJsonValue column, not a QString one, lets the "missing" row carry Undefined, which no
        // string could express.
        QTest::addColumn<QJsonValue>("fullname");
        QTest::addColumn<QString>("lastname");
        QTest::addColumn<QString>("firstname");
        QTest::addColumn<QString>("patronymic");
        // Any run of blanks or tabs separates words. The first three become last name, first name
        // and patronymic; the fourth is dropped without an error.
        QTest::newRow("four words, extra blanks")
            << QJsonValue("  Иванов \t Иван   Иванович  Лишний ") << "Иванов" << "Иван" << "Иванович";
        QTest::newRow("two words") << QJsonValue("Петров Пётр") << "Петров" << "Пётр" << "";
        // A single word counts as the first name, not the last name, so the order of the two-word
        // case does not carry over.
        QTest::newRow("one word") << QJsonValue("Анна") << "" << "Анна" << "";
        // A name without any words is no reason to refuse: the client is stored with three empty
        // name fields.
        QTest::newRow("blanks only") << QJsonValue("   ") << "" << "" << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "" << "" << "";
    }
    void splitsTheFullName()
    {
        QFETCH(QJsonValue, fullname);
        QFETCH(QString, lastname);
        QFETCH(QString, firstname);
        QFETCH(QString, patronymic);
        QJsonObject args;
        // Undefined stands for a request that lacks the key altogether, which must give the same
        // result as a blank name.
        if (!fullname.isUndefined())
            args.insert("fullname", fullname);
        const FlowBench::Outcome outcome = create(args);
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        const QString uuid = newestUuid();
        QCOMPARE(column(uuid, "lastname").toString(), lastname);
        QCOMPARE(column(uuid, "firstname").toString(), firstname);
        QCOMPARE(column(uuid, "patronymic").toString(), patronymic);
    }

    // A new client: every field stored as given, one journal row with exactly
    // the fields set, the table announced. A phone given as a number is no
    // text: the request is refused whole, nothing written.
    void createsANewClient()
    {
        // The description carries only the offending key, so a caller can tell which argument was
        // refused.
        const FlowBench::Outcome number = create({{"fullname", "Сидоров Семён"}, {"phone", 79001234567.0}});
        QCOMPARE(number.message, "Неверные данные");
        QCOMPARE(number.description, "phone");
        QCOMPARE(clientCount(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        // Drops what the refused request may have left in the bench's records, so the
        // announcements compared at the end belong to the second request alone.
        m_bench->clearSeen();
        const FlowBench::Outcome outcome =
            create({{"fullname", "Сидоров Семён"}, {"email", "S@mail.ru"},
                    {"cardNumber", "C-1"}, {"comment", "гость"}, {"isMale", true}, {"bornDate", "1990-05-17"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        // Success returns no values, not even the new uuid, which is why it is looked up in the
        // table.
        QVERIFY(outcome.values.isEmpty());
        const QString uuid = newestUuid();
        // 36 characters are 32 hex digits and 4 hyphens, so a uuid written with braces, at 38,
        // would fail here.
        QCOMPARE(uuid.size(), 36);
        // The request names no phone. A null QString equals an empty one, so this check does not
        // tell NULL from an empty text.
        QCOMPARE(column(uuid, "phone_number").toString(), "");
        QCOMPARE(column(uuid, "email").toString(), "S@mail.ru");
        QCOMPARE(column(uuid, "card_number").toString(), "C-1");
        QCOMPARE(column(uuid, "comment").toString(), "гость");
        QCOMPARE(column(uuid, "is_male").toInt(), 1);
        // The request does not name this flag and the key list below does not include it, so a new
        // client is active without the journal row saying so.
        QCOMPARE(column(uuid, "is_active").toInt(), 1);
        QCOMPARE(column(uuid, "date_birth").toString(), "1990-05-17");
        QCOMPARE(column(uuid, "discount_id").toInt(), 0);
        QCOMPARE(column(uuid, "bonus_balance").toInt(), 0);
        // Both columns must come from one reading of the clock; two separate readings could differ
        // by a second.
        QCOMPARE(column(uuid, "created_at").toLongLong(), column(uuid, "updated_at").toLongLong());

        const QList<Sync> rows = m_bench->journal(uuid);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, "client");
        // The lists are compared position by position, so both have to be in sorted order.
        QStringList keys = rows.first().body.keys();
        keys.sort();
        // Without a discount the bonus balance is not set and does not travel.
        QCOMPARE(keys, QStringList({"card_number", "comment", "created_at", "date_birth", "discount_id", "email",
                                    "firstname", "id", "is_male", "lastname", "patronymic", "phone_number",
                                    "updated_at", "uuid"}));
        // One announcement holding one table: a second announcement, or another table in the same
        // one, fails the comparison.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"client"}}));
        QCOMPARE(m_bench->inserted.size(), 1);
    }

    // The welcome bonus always, the birthday bonus when the birthday (in any
    // year) falls within the discount's days around today.
    void bonusOfANewClient_data()
    {
        QTest::addColumn<QString>("bornDate");
        QTest::addColumn<int>("bonus");
        // Here the birth date itself lies in the window, with no earlier year involved: 500 + 300
        // = 800.
        QTest::newRow("born two days ago") << daysFromToday(-2) << 800;
        QTest::newRow("birthday two days ago, earlier year") << daysFromToday(-2, 30) << 800;
        // Three days is the last day inside the window, so the limit counts as part of it; the
        // rows with four days fall just outside and get 500.
        QTest::newRow("birthday in three days, earlier year") << daysFromToday(3, 25) << 800;
        QTest::newRow("birthday four days ago") << daysFromToday(-4, 30) << 500;
        QTest::newRow("birthday in four days") << daysFromToday(4, 30) << 500;
        // Today's date would earn the birthday bonus in ISO form. Written day first it earns none,
        // yet the client is still created.
        QTest::newRow("day first with dots") << QDate::currentDate().toString("dd.MM.yyyy") << 500;
        QTest::newRow("no birth date") << "" << 500;
    }
    void bonusOfANewClient()
    {
        QFETCH(QString, bornDate);
        QFETCH(int, bonus);
        QVERIFY(create({{"fullname", "Новый"}, {"discountId", 7}, {"bornDate", bornDate}}).ok);
        const QString uuid = newestUuid();
        QCOMPARE(column(uuid, "bonus_balance").toInt(), bonus);
        QCOMPARE(column(uuid, "discount_id").toInt(), 7);
        // The text is stored unchanged, including the form with dots that the bonus rule does not
        // accept.
        QCOMPARE(column(uuid, "date_birth").toString(), bornDate);
        // With a discount the starting balance does travel in the journal, and it must agree with
        // the stored row.
        QCOMPARE(m_bench->journal(uuid).first().body.value("bonus_balance").toInt(), bonus);
    }

    // The window reaches over the turn of the year and over a missing 29 February.
    void birthdayWindow_data()
    {
        QTest::addColumn<QDate>("born");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("birthdayBonus");
        QTest::addColumn<bool>("inWindow");
        // The window runs from today minus "before" to today plus "after". Here it is 30 December
        // to 2 January, so the birthday has to be tried in the following year as well.
        QTest::newRow("next January") << QDate(1990, 1, 2) << QDate(2026, 12, 30) << 0 << 3 << 300 << true;
        QTest::newRow("last December") << QDate(1990, 12, 30) << QDate(2027, 1, 2) << 3 << 0 << 300 << true;
        // One day beyond the previous case: the window ends on 2 January and the birthday is on
        // the 3rd.
        QTest::newRow("past the end") << QDate(1990, 1, 3) << QDate(2026, 12, 30) << 0 << 3 << 300 << false;
        // In 2027 the birthday counts as 28 February. The window is 27 to 28 February, so moving
        // it to 1 March instead would miss it.
        QTest::newRow("29 February, common year") << QDate(2000, 2, 29) << QDate(2027, 2, 27) << 0 << 1 << 300 << true;
        // The window runs from 15 June 2025 to 15 June 2026. The birthday of 1 July 2026 lies
        // outside, that of 1 July 2025 inside, so the previous year must be tried too.
        QTest::newRow("whole year") << QDate(1990, 7, 1) << QDate(2026, 1, 1) << 200 << 165 << 300 << true;
        // The birthday is today, but a bonus of 0 means there is no window at all.
        QTest::newRow("no birthday bonus") << QDate(1990, 12, 30) << QDate(2026, 12, 30) << 3 << 3 << 0 << false;
        QTest::newRow("no date") << QDate() << QDate(2026, 12, 30) << 3 << 3 << 300 << false;
    }
    void birthdayWindow()
    {
        QFETCH(QDate, born);
        QFETCH(QDate, today);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(int, birthdayBonus);
        QFETCH(bool, inWindow);
        // Only the three birthday fields matter to the function, and today is passed in, so these
        // cases need no stored discount and do not depend on the clock.
        Discount discount;
        discount.birthday_bonus = birthdayBonus;
        discount.birthday_before_days = before;
        discount.birthday_after_days = after;
        QCOMPARE(CreateClientFlow::inBirthdayWindow(born, discount, today), inWindow);
    }

    // A stored client gets the personal data given, missing keys as empty;
    // bonus balance, creation time, active flag and (without "discountId")
    // the client's discount stay; a discount named replaces it.
    void rewritesAStoredClient()
    {
        storeClient("c-1", "Иван", "Иванов", "1990-01-01", "+7900", "i@x.ru", "C-1");
        m_bench->clearSeen();
        QVERIFY(create({{"uuid", "c-1"}, {"fullname", "Иванова Мария"}}).ok);
        QCOMPARE(clientCount(), 1);
        QCOMPARE(column("c-1", "lastname").toString(), "Иванова");
        QCOMPARE(column("c-1", "firstname").toString(), "Мария");
        // The request names none of these keys, so the stored phone, e-mail, card and birth date
        // are cleared: a caller that edits a client has to send the full set.
        for (const char *text : {"phone_number", "email", "card_number", "comment", "date_birth"})
            QCOMPARE(column("c-1", text).toString(), QString());
        QCOMPARE(column("c-1", "is_male").toInt(), 0);
        QCOMPARE(column("c-1", "discount_id").toInt(), 7);
        QCOMPARE(column("c-1", "bonus_balance").toInt(), 1234);
        QCOMPARE(column("c-1", "created_at").toLongLong(), 1700000000);
        QVERIFY(column("c-1", "updated_at").toLongLong() > 1700000000);
        const QList<Sync> rows = m_bench->journal("c-1");
        QCOMPARE(rows.size(), 1);
        // The balance is left out of the journal on a rewrite, whereas a new client with a
        // discount sends it.
        QVERIFY(!rows.first().body.contains("bonus_balance"));
        QCOMPARE(rows.first().body.value("created_at").toInteger(), 1700000000);
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"client"}}));
        // A missing "discountId" and one of 0 differ: the former keeps discount 7, the latter
        // removes it. Testing the value alone instead of the key's presence would mix them up.
        QVERIFY(create({{"uuid", "c-1"}, {"fullname", "Иванова Мария"}, {"discountId", 0}}).ok);
        QCOMPARE(column("c-1", "discount_id").toInt(), 0);
    }

    // A uuid that names no stored client is a failure: no client without a
    // uuid is written or journalled.
    void unknownUuidWritesNothing()
    {
        LogCapture log;
        // The quotes belong to the uuid and must be treated as part of the value: the expected
        // answer is "client not found", not an SQL error.
        const FlowBench::Outcome outcome = create({{"uuid", "missing' OR '1'='1"}, {"fullname", "Кто-то"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно создать");
        QCOMPARE(outcome.description, "Клиент не найден!");
        QCOMPARE(clientCount(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        // One line, not more: the failure must not be logged a second time on its way to the
        // caller.
        QCOMPARE(log.matching("[FLOW][CREATECLIENT] status=error msg=\"Невозможно создать\"").size(), 1);
    }

    // Stored: c-1 Иван Иванов, born 1990-01-01, phone +7900, e-mail
    // Ivan@Mail.ru, card C-1; c-2 without phone, e-mail or card; c-3 deleted,
    // with phone +7999.
    void uniquenessRule_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("refusal");
        // Name and birth date have to match together; the next row changes only the year and is
        // accepted.
        QTest::newRow("same name and birth date")
            << QJsonObject{{"fullname", "Иванов Иван"}, {"bornDate", "1990-01-01"}} << "Данный клиент зарегистрирован.\n";
        QTest::newRow("other birth date") << QJsonObject{{"fullname", "Иванов Иван"}, {"bornDate", "1991-01-01"}} << "";
        QTest::newRow("same phone") << QJsonObject{{"fullname", "Петров"}, {"phone", "+7900"}} << "Данный номер телефона занят.\n";
        // E-mail addresses are compared without regard to case, card numbers with it: "c-1"
        // further down is accepted beside "C-1".
        QTest::newRow("e-mail in other case")
            << QJsonObject{{"fullname", "Петров"}, {"email", "ivan@mail.RU"}} << "Данный email занят.\n";
        // The checks do not stop at the first clash. Each adds its own line ending in a newline,
        // in the order phone, then card.
        QTest::newRow("phone and card")
            << QJsonObject{{"fullname", "Петров"}, {"phone", "+7900"}, {"cardNumber", "C-1"}}
            << "Данный номер телефона занят.\nДанный номер карты занят.\n";
        QTest::newRow("card in other case") << QJsonObject{{"fullname", "Петров"}, {"cardNumber", "c-1"}} << "";
        // A second client without phone, e-mail or card is an ordinary guest.
        QTest::newRow("no phone like c-2") << QJsonObject{{"fullname", "Сидоров"}} << "";
        QTest::newRow("phone of a deleted client") << QJsonObject{{"fullname", "Петров"}, {"phone", "+7999"}} << "";
        // The client being edited must be left out of the search, or every one of its own fields
        // would clash with itself.
        QTest::newRow("c-1 edited with its own data")
            << QJsonObject{{"uuid", "c-1"}, {"fullname", "Иванов Иван"}, {"bornDate", "1990-01-01"}, {"phone", "+7900"},
                           {"email", "Ivan@Mail.ru"}, {"cardNumber", "C-1"}}
            << "";
        // Editing does not lift the rule: the phone belongs to another client, so the rewrite is
        // refused.
        QTest::newRow("c-2 takes the phone of c-1")
            << QJsonObject{{"uuid", "c-2"}, {"fullname", "Сидоров"}, {"phone", "+7900"}} << "Данный номер телефона занят.\n";
    }
    void uniquenessRule()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, refusal);
        storeClient("c-1", "Иван", "Иванов", "1990-01-01", "+7900", "Ivan@Mail.ru", "C-1");
        storeClient("c-2", "Семён", "", "", "", "", "");
        storeClient("c-3", "Олег", "Олегов", "", "+7999", "", "", true);
        // Taken after the seeding, so the checks below measure only what the flow adds, whatever
        // the seeds left in the journal.
        const int journalBefore = m_bench->journalCount();
        const FlowBench::Outcome outcome = create(args);
        if (refusal.isEmpty()) {
            QVERIFY2(outcome.ok, qPrintable(outcome.description));
            QCOMPARE(m_bench->journalCount(), journalBefore + 1);
            return;
        }
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно создать");
        QCOMPARE(outcome.description, refusal);
        // The three seeded rows, the deleted one included.
        QCOMPARE(clientCount(), 3);
        QCOMPARE(m_bench->journalCount(), journalBefore);
    }

    // Two terminals register the same guest at once: each run checks and
    // writes inside its own immediate transaction, so the second sees the
    // first one's client and is refused.
    void concurrentCreationsOfOneGuest_data()
    {
        QTest::addColumn<int>("round");
        // The rounds repeat the race, each on a fresh bench, since one pass may happen to run the
        // flows one after another.
        for (int round = 0; round < 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void concurrentCreationsOfOneGuest()
    {
        const QJsonObject guest{{"fullname", "Гость Один"}, {"phone", "+7911"}};
        QList<QFuture<FlowResult>> runs;
        // All runs are started before any is awaited; awaiting inside this loop would put them in
        // sequence and test nothing about overlap.
        for (int i = 0; i < 3; ++i)
            runs << m_bench->start(QStringLiteral("create_client"), guest);
        QStringList refusals;
        for (const QFuture<FlowResult> &run : runs) {
            const FlowBench::Outcome outcome = FlowBench::await(run);
            if (!outcome.ok)
                refusals << outcome.description;
        }
        // One of the three runs wins, whichever it is, and two are refused. Both name and phone
        // clash, as the missing birth date is the same for all of them.
        QCOMPARE(refusals, QStringList(2, "Данный клиент зарегистрирован.\nДанный номер телефона занят.\n"));
        QCOMPARE(clientCount(), 1);
        QCOMPARE(m_bench->journalCount(), 1);
    }

    // The journal refuses its row: the client row goes back with it and the
    // caller learns of the failure; nothing is announced.
    void failedJournalLeavesNoClient()
    {
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so the
        // client row disappears only if the flow itself rolls back.
        m_bench->exec("CREATE TRIGGER refuse_journal BEFORE INSERT ON sync "
                      "BEGIN SELECT RAISE(ABORT, 'journal refused'); END");
        m_bench->clearSeen();
        LogCapture log;
        const FlowBench::Outcome outcome = create({{"fullname", "Без Журнала"}, {"discountId", 7}});
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.description.contains("journal refused"), qPrintable(outcome.description));
        QCOMPARE(clientCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
        const auto lines = log.matching("[FLOW][CREATECLIENT] status=error");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogWarning));
        // Pins the place that logs, the first lambda inside run(). Moving the log call elsewhere
        // changes this text even when the behaviour stays the same.
        QCOMPARE(lines.first().function, "CreateClientFlow::run::<lambda_1>::operator ()");
        QCOMPARE(lines.first().file, "createclientflow.cpp");
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included here; without it
// the meta-object that QTest uses to find the slots is not defined.
KV_TEST_GUILESS_MAIN(TestCreateClientFlow)
#include "tst_createclientflow.moc"
