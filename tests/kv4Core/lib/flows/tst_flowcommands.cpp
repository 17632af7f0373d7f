/*
 * Tests commands that a flow can run with up() and take back with down(), together with the table
 * flow_commands_hash that records how each run ended. A scripted command covers the journal rules,
 * and the promotion commands are then run against real orders, receipts and counters. The order of
 * calls matters: initializeRecord() creates the row, up() writes its result there, and down()
 * leaves it untouched. An empty answer means success, while any texts in it mean failure.
 */
#include "appcore/appcore.h"
#include "entities/nplusonetoclient.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "flows/flowcommandsfactory.h"
#include "flows/iflowcommand.h"
#include "flows/payment/returnpaymentcommand/returnpromotioncommand.h"
#include "futurewait.h"
#include "menuseed.h"
#include "shared/flowhashreader.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QPromise>
#include <QTest>

#include <stdexcept>

using namespace FlowRecords;

namespace {

// A command whose work answers with whatever the test sets.
class ScriptedCommand : public IFlowCommand
{
public:
    using IFlowCommand::IFlowCommand;
    QString name() const override { return QStringLiteral("ScriptedCommand"); }
    // The default answers with an empty list, which counts as success. Tests replace it between
    // calls to make the same command fail or throw.
    std::function<QList<QJSValue>()> work = [] { return QList<QJSValue>(); };

private:
    // Runs the work at once on the calling thread and returns a future that is already finished.
    // The result stays reachable after the local promise is gone, because the future shares its
    // state.
    QFuture<QList<QJSValue>> answer()
    {
        QPromise<QList<QJSValue>> promise;
        promise.start();
        try {
            promise.addResult(work());
        } catch (...) {
            // Passing on the current exception keeps its type, even for a thrown int, so the base
            // class has to sort out the kinds itself.
            promise.setException(std::current_exception());
        }
        promise.finish();
        return promise.future();
    }
    // Run and undo share one script, so a test that wants them to differ sets work again in
    // between.
    QFuture<QList<QJSValue>> templateRun() override { return answer(); }
    QFuture<QList<QJSValue>> templateDown() override { return answer(); }
};

// Turns script values into plain strings, so that an answer can be compared as a list, with its
// order and length.
QStringList texts(const QList<QJSValue> &list)
{
    QStringList out;
    for (const QJSValue &value : list)
        out << value.toString();
    return out;
}

} // namespace

// The command journal, the factory, the journal reader and the promotion
// commands, on a seeded point database.
class TestFlowCommands : public QObject
{
    Q_OBJECT
    std::unique_ptr<FlowBench> m_bench;

    // Points into the bench, so the pointer must not outlive cleanup().
    AppEnv *env() { return &m_bench->env(); }
    const AppServices &services() { return m_bench->core().appServices(); }
    void exec(const QString &sql, const QVariantList &binds = {}) { m_bench->exec(sql, binds); }
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) { return m_bench->scalar(sql, binds); }

    // The journal row of the scripted command of flow "f" for entity "e-1"
    // (NULL read as the text "NULL").
    QStringList row()
    {
        QStringList columns;
        // COALESCE is needed because a NULL read through toString() would look the same as an
        // empty text. The column name is inserted with arg(), since SQL cannot bind names, and it
        // comes from the fixed list here.
        for (const char *column : {"is_finished", "error_message", "error_description"})
            columns << scalar(QStringLiteral("SELECT COALESCE(%1, 'NULL') FROM flow_commands_hash WHERE "
                                             "command_name = 'ScriptedCommand'")
                                  .arg(QLatin1String(column)))
                           .toString();
        return columns;
    }

    // Counters of client c-1 under promotion d-5, as (total, remain).
    QPair<double, double> counter()
    {
        return {scalar("SELECT total_quantity FROM n_plus_one_to_client WHERE client_uuid = 'c-1'").toDouble(),
                scalar("SELECT remain_quantity FROM n_plus_one_to_client WHERE client_uuid = 'c-1'").toDouble()};
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        // The seed is split because one SQLite query call runs one statement.
        for (const QString &sql : MenuSeed::split({MenuSeed::menu(7, 1),
                                                   MenuSeed::discount(5, "'g-5'", "2", "is_active = 1"),
                                                   MenuSeed::rule("mgr-1", 7, "g-5", "menu")}))
            exec(sql);
        exec("INSERT INTO client (uuid, is_active, is_male) VALUES ('c-1', 1, 1)");
    }
    void cleanup() { m_bench.reset(); }

    void journalOfUp_data()
    {
        // The kind selects a branch in journalOfUp(); "result" is what up() must answer, and
        // "stored" is the row as row() reads it: finished flag, message, description.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("success") << 0 << QStringList{} << QStringList{"1", "NULL", "NULL"};
        // A single text is enough to make the run a failure; the missing description is stored as
        // NULL.
        QTest::newRow("message only") << 1 << QStringList{"Нет"} << QStringList{"0", "Нет", "NULL"};
        // The number of texts decides, not their content: two empty ones still leave is_finished
        // at 0, and each is stored as NULL.
        QTest::newRow("two empty texts") << 2 << QStringList{"", ""} << QStringList{"0", "NULL", "NULL"};
        QTest::newRow("apostrophe") << 3 << QStringList{"it's", "d'1"} << QStringList{"0", "it's", "d'1"};
        QTest::newRow("refusal thrown") << 4 << QStringList{"Отказ", "причина"} << QStringList{"0", "Отказ", "причина"};
        QTest::newRow("std::exception") << 5 << QStringList{"boom", ""} << QStringList{"0", "boom", "NULL"};
        QTest::newRow("anything else") << 6 << QStringList{"Неизвестная ошибка команды", ""}
                                       << QStringList{"0", "Неизвестная ошибка команды", "NULL"};
    }
    void journalOfUp()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, result);
        ScriptedCommand command(env(), services(), {{"a", "б"}}, "f", "e-1");
        // Cases 1 to 3 answer with texts, 4 to 6 throw. A TextException brings both message and
        // description, a standard exception just its what(), and the int has no text, so a fixed
        // one takes its place.
        command.work = [kind]() -> QList<QJSValue> {
            switch (kind) {
            case 1: return {QJSValue("Нет")};
            case 2: return {QJSValue(""), QJSValue("")};
            case 3: return {QJSValue("it's"), QJSValue("d'1")};
            case 4: throw TextException("Отказ", "причина");
            case 5: throw std::runtime_error("boom");
            case 6: throw 42;
            default: return {};
            }
        };
        command.initializeRecord();
        // A thrown exception must reach the caller as an ordinary answer, so awaiting the future
        // has to give a list even for kinds 4 to 6.
        QCOMPARE(texts(awaitFuture(command.up())), result);
        QTEST(row(), "stored");
        // The arguments are stored as compact JSON with the Cyrillic letter kept as it is, not
        // escaped.
        QCOMPARE(scalar("SELECT flow_args FROM flow_commands_hash").toString(), "{\"a\":\"б\"}");
    }

    void journalRows()
    {
        ScriptedCommand command(env(), services(), {{"n", 1}}, "f", "e-1");
        QVERIFY(awaitFuture(command.up()).isEmpty()); // no row yet: nothing written
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM flow_commands_hash").toInt(), 0);
        command.initializeRecord();
        // Same flow, command and entity, so the existing row stays: one row, still with the first
        // arguments, n = 1 and not 2.
        ScriptedCommand(env(), services(), {{"n", 2}}, "f", "e-1").initializeRecord();
        QCOMPARE(scalar("SELECT COUNT(*) FROM flow_commands_hash").toInt(), 1);
        QCOMPARE(scalar("SELECT flow_args FROM flow_commands_hash").toString(), "{\"n\":1}");
        // The last run decides; an undo never touches the row.
        awaitFuture(command.up());
        // The row says finished after the run above; this later failure has to set it back to 0.
        command.work = [] { return QList<QJSValue>{QJSValue("later")}; };
        awaitFuture(command.up());
        QCOMPARE(row().value(0), "0");
        command.work = []() -> QList<QJSValue> { throw TextException("undo", "failed"); };
        QCOMPARE(texts(awaitFuture(command.down())), (QStringList{"undo", "failed"}));
        // The undo failed with "undo", but the message of the last run is still there.
        QCOMPARE(row().value(1), "later");
        // Keys with quotes are values, not SQL.
        ScriptedCommand quoted(env(), services(), {}, "f' OR '1'='1", "e'1");
        // The flow name would match other rows if it were pasted into the SQL. The second row and
        // the unchanged message of the first, checked below, show that it is bound.
        quoted.initializeRecord();
        quoted.work = [] { return QList<QJSValue>{QJSValue("x")}; };
        awaitFuture(quoted.up());
        QCOMPARE(scalar("SELECT COUNT(*) FROM flow_commands_hash").toInt(), 2);
        QCOMPARE(scalar("SELECT error_message FROM flow_commands_hash WHERE entity_uuid = 'e''1'").toString(), "x");
        QCOMPARE(row().value(1), "later");
    }

    void factory()
    {
        // The caller owns the created command, hence the unique_ptr.
        std::unique_ptr<IFlowCommand> known(
            FlowCommandsFactory::create("PromotionReplenishmentCommand", env(), services(), {}, "f", "e-1"));
        QCOMPARE(known->name(), "PromotionReplenishmentCommand");
        // A name that is not known still gives a usable object, never null. The lower-case
        // spelling shows that names are matched by exact case.
        for (const QString &type : {QString(), QStringLiteral("promotionreplenishmentcommand")}) {
            std::unique_ptr<IFlowCommand> unknown(FlowCommandsFactory::create(type, env(), services(), {}, "f", "e-2"));
            QCOMPARE(unknown->name(), "UnknowFlowCommand");
            unknown->initializeRecord();
            // A misspelt command fails; it is never journalled as finished.
            QCOMPARE(texts(awaitFuture(unknown->up())), (QStringList{"Неизвестная команда", type}));
            QVERIFY(!awaitFuture(unknown->down()).isEmpty());
            QCOMPARE(scalar("SELECT is_finished FROM flow_commands_hash WHERE entity_uuid = 'e-2'").toInt(), 0);
        }
    }

    void reader()
    {
        // Inserted out of alphabetical order on purpose: the reader must return c-b, c-a, c-c, the
        // order of insertion. Of the three, c-a carries an array in place of an object, and c-c
        // alone is finished.
        for (const QString &name : {"c-b", "c-a", "c-c"})
            exec("INSERT INTO flow_commands_hash (flow_name, command_name, entity_uuid, flow_args, is_finished) "
                 "VALUES ('f', ?, 'e-1', ?, ?)",
                 {name, name == "c-a" ? "[]" : "{\"к\":\"в\"}", name == "c-c" ? 1 : 0});
        // Shares the entity but belongs to another flow, so it must not show up, and its
        // unreadable arguments must not disturb the reading.
        exec("INSERT INTO flow_commands_hash (flow_name, command_name, entity_uuid, flow_args) "
             "VALUES ('other', 'c-x', 'e-1', 'no json')");
        const QList<FlowCommandHash> all = awaitFuture(FlowHashReader::selectAll("f", "e-1"));
        QStringList names;
        for (const FlowCommandHash &row : all)
            names << row.commandName;
        QCOMPARE(names, (QStringList{"c-b", "c-a", "c-c"}));
        QCOMPARE(all.at(0).flowArgs.value("к").toString(), "в");
        QVERIFY(all.at(1).flowArgs.isEmpty());
        QVERIFY(all.at(2).isFinished);
        QVERIFY(all.at(0).errorMessage.isEmpty());
        // c-b and c-a remain, as c-c is finished.
        QCOMPARE(awaitFuture(FlowHashReader::selectUnfinished("f", "e-1")).size(), 2);
        QVERIFY(awaitFuture(FlowHashReader::selectAll("f' OR '1'='1", "e-1")).isEmpty());
        // Called on a pool thread, the reader has to return a future that is already finished, so
        // the worker does not have to wait for another one.
        QVERIFY(runOnPool([] { return FlowHashReader::selectAll("f", "e-1").isFinished(); }));
        // A failed read is a failure, not an empty journal.
        exec("ALTER TABLE flow_commands_hash RENAME TO moved_hash");
        // With the table renamed the query cannot run, and the error has to travel through the
        // future. An empty list would look like a flow without commands.
        QVERIFY(failsWith<AppException>(FlowHashReader::selectAll("f", "e-1")));
        exec("ALTER TABLE moved_hash RENAME TO flow_commands_hash");
    }

    // A run and its undo leave the counters as they were, even when the order
    // changed in between: the undo takes back exactly what the run credited.
    void replenishmentRunAndUndo()
    {
        // Each item of the receipt credits one: i-1 and i-2 raise the total from 10 to 12 and the
        // remainder from 3 to 5.
        m_bench->store(order("o-1"));
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1")});
        exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, remain_quantity, "
             "created_at) VALUES ('n-1', 'd-5', 'c-1', 10, 3, 't')");
        // Without "orderUuid", the order of the command's flow, whichever is selected.
        env()->selectedOrder.set(order("o-2"));
        // The order comes from the entity "o-1" given as the last argument, although o-2 is the
        // selected one.
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            "PromotionReplenishmentCommand", env(), services(), {{"clientUuid", "c-1"}}, "pay", "o-1"));
        command->initializeRecord();
        QVERIFY(awaitFuture(command->up()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{12, 5}));
        QCOMPARE(scalar("SELECT is_finished FROM flow_commands_hash").toInt(), 1);
        // This item arrives between run and undo. An undo that counted the items again would take
        // back three and end at 9 and 2 instead of 10 and 3.
        m_bench->store(item("i-3", "r-1"));
        QVERIFY(awaitFuture(command->down()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{10, 3}));
        // Only the given receipt counts; no client changes nothing.
        m_bench->store(receipt("r-2", "o-1"));
        m_bench->store(item("i-4", "r-2"));
        // The receipt takes precedence over the order, which is why the unknown o-404 does no
        // harm. Receipt r-2 has one item, so 10 and 3 become 11 and 4.
        std::unique_ptr<IFlowCommand> byReceipt(FlowCommandsFactory::create(
            "PromotionReplenishmentCommand", env(), services(),
            {{"clientUuid", "c-1"}, {"receiptUuid", "r-2"}, {"orderUuid", "o-404"}}, "pay", "o-1"));
        QVERIFY(awaitFuture(byReceipt->up()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{11, 4}));
        std::unique_ptr<IFlowCommand> noClient(
            FlowCommandsFactory::create("PromotionReplenishmentCommand", env(), services(), {}, "pay", "o-1"));
        QVERIFY(awaitFuture(noClient->up()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{11, 4}));
    }

    // A failing write is reported and journalled as a failure; the counters stay.
    void replenishmentFailure()
    {
        m_bench->store(order("o-1"));
        m_bench->store(receipt("r-1", "o-1"));
        m_bench->store(item("i-1", "r-1"));
        // Client c-1 has no counter row in this test, so the run has to insert one, and the
        // trigger makes that insert fail.
        exec("CREATE TRIGGER refuse BEFORE INSERT ON n_plus_one_to_client BEGIN SELECT RAISE(ABORT, 'refused'); END");
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            "PromotionReplenishmentCommand", env(), services(), {{"clientUuid", "c-1"}, {"orderUuid", "o-1"}},
            "pay", "o-1"));
        command->initializeRecord();
        QCOMPARE(awaitFuture(command->up()).size(), 2);
        QCOMPARE(scalar("SELECT is_finished FROM flow_commands_hash").toInt(), 0);
        QVERIFY(!scalar("SELECT error_message FROM flow_commands_hash").toString().isEmpty());
        QCOMPARE(scalar("SELECT COUNT(*) FROM n_plus_one_to_client").toInt(), 0);
    }

    // The command is given the uuid of the sold receipt, finds the return receipt of the same
    // order and legal entity, and takes its items off the client's counters; down() puts them
    // back.
    void returnPromotion()
    {
        Order withClient = order("o-1");
        withClient.client_uuid = "c-1";
        m_bench->store(withClient);
        Receipt sold = receipt("r-1", "o-1");
        sold.legal_entity_uuid = "le-1";
        // Shares order and legal entity with the sold receipt; these two values link the pair.
        Receipt returned = receipt("r-ret", "o-1", "return");
        returned.legal_entity_uuid = "le-1";
        m_bench->store(QList<Receipt>{sold, returned});
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-ret"), item("i-2", "r-ret")});
        exec("INSERT INTO n_plus_one_to_client (uuid, discount_uuid, client_uuid, total_quantity, remain_quantity, "
             "created_at) VALUES ('n-1', 'd-5', 'c-1', 10, 3, 't')");

        // The returned receipt's order decides, whichever order is selected
        // here: o-2 of another client's receipt r-2 leaves c-1's counters.
        Order otherClient = order("o-2");
        otherClient.client_uuid = "c-2";
        m_bench->store(otherClient);
        Receipt otherSold = receipt("r-2", "o-2");
        otherSold.legal_entity_uuid = "le-1";
        m_bench->store(otherSold);
        env()->selectedOrder.set(withClient);
        // r-2 belongs to an order of client c-2 and has no return receipt, so both directions
        // succeed without any effect, even with c-1's order selected.
        ReturnPromotionCommand none(env(), services(), {{"receipt_uuid", "r-2"}});
        QVERIFY(awaitFuture(none.up()).isEmpty());
        QVERIFY(awaitFuture(none.down()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{10, 3}));

        // The selection now points to the wrong client on purpose, so a command that relied on it
        // would miss c-1.
        env()->selectedOrder.set(otherClient);
        ReturnPromotionCommand command(env(), services(), {{"receipt_uuid", "r-1"}});
        QCOMPARE(command.name(), "ReturnPromotionCommand");
        QVERIFY(awaitFuture(command.up()).isEmpty());
        // Two returned items: 10 - 2 = 8 and 3 - 2 = 1.
        QCOMPARE(counter(), (QPair<double, double>{8, 1}));
        QVERIFY(awaitFuture(command.down()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{10, 3}));
        QVERIFY(awaitFuture(command.down()).isEmpty()); // nothing left to put back
        QCOMPARE(counter(), (QPair<double, double>{10, 3}));

        // No return receipt of that legal entity: nothing changes.
        ReturnPromotionCommand otherEntity(env(), services(), {{"receipt_uuid", "r-404"}});
        // No receipt r-404 is stored; the command treats that as nothing to do and not as an
        // error.
        QVERIFY(awaitFuture(otherEntity.up()).isEmpty());
        QCOMPARE(counter(), (QPair<double, double>{10, 3}));
    }
};

KV_TEST_GUILESS_MAIN(TestFlowCommands)
#include "tst_flowcommands.moc"
