// The packing operation end to end, as the order screens start it: the action
// "change_order_status_action" through the shell's core and the order status
// flow into a real point database, back to the order board after the table
// announcement, and a failure into the main window's status dialog.

#include "actions/iaction.h"
#include "boardseed.h"
#include "shellfixture.h"
#include "testcaseregistry.h"

#include <QQmlApplicationEngine>
#include <QSqlQuery>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

int journalRows(const QString &uuid)
{
    return scalar(QStringLiteral("SELECT count(*) FROM sync WHERE entity_uuid = ?"), {uuid}).toInt();
}

} // namespace

class TestChangeOrderStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    void init()
    {
        shell = std::make_unique<ShellFixture>(
            QList<ConfigTable::Row>{{QStringLiteral("terminal"), QStringLiteral(R"({"is_packaged": true, "is_given": true})")}});
        BoardSeed seed(QSqlDatabase::database());
        const Shift shift = seed.generalShift();
        order = seed.order({.shiftUuid = shift.uuidValue(), .number = QStringLiteral("42")});
        const QString receipt = seed.receipt(order);
        seed.item(receipt, {.status = QStringLiteral("ready")});
        seed.item(receipt, {.status = QStringLiteral("ready")});
        shell->env().generalShift.set(shift);
        QTRY_COMPARE(board()->rowCount(), 1);
    }

    void cleanup() { shell.reset(); }

    void packagedThenGivenThenNothing()
    {
        QVERIFY(shell->env().terminalConfig.get().is_packaged);
        QCOMPARE(boardStatus(), QStringLiteral("created"));
        QVERIFY(board()->data(board()->index(0, 0), SqlOrdersViewModel::CanFinishRole).toBool());

        shell->core->runAction(QStringLiteral("change_order_status_action"),
                               {{"uuid", order}, {"statusName", boardStatus()}});
        QTRY_COMPARE(boardStatus(), QStringLiteral("packaged"));
        QCOMPARE(storedStatus(order), QStringLiteral("packaged"));
        QTRY_COMPARE(journalRows(order), 1);
        QCOMPARE(shell->core->ordersPage()->readyOrdersCount(), 1);

        // The next press once the first has settled.
        QVERIFY(shell->moveSettled(order));
        shell->core->runAction(QStringLiteral("change_order_status_action"),
                               {{"uuid", order}, {"statusName", boardStatus()}});
        QTRY_COMPARE(board()->rowCount(), 0);
        QCOMPARE(storedStatus(order), QStringLiteral("given"));
        QTRY_COMPARE(journalRows(order), 2);
        QCOMPARE(shell->core->ordersPage()->allOrdersCount(), 0);

        QVERIFY(shell->moveSettled(order));
        runToTheEnd(QStringLiteral("given"));
        QCOMPARE(journalRows(order), 2);
    }

    // Two presses on one card before the board has refreshed: both start from
    // the shown "created"; the order moves one step, journalled once.
    void twoPressesOnOneCardMoveOneStep()
    {
        for (int press = 0; press < 2; ++press)
            shell->core->runAction(QStringLiteral("change_order_status_action"),
                                   {{"uuid", order}, {"statusName", "created"}});
        QTRY_VERIFY(shell->core->findChildren<IAction *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        QCOMPARE(storedStatus(order), QStringLiteral("packaged"));
        QCOMPARE(journalRows(order), 1);
        QTRY_COMPARE(boardStatus(), QStringLiteral("packaged"));
    }

    // Another terminal has handed the order out; a card still showing an
    // earlier status moves nothing back, and the board shows the stored status.
    void staleCardChangesNothing_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("shows created") << "created";
        QTest::newRow("shows packaged") << "packaged";
    }
    void staleCardChangesNothing()
    {
        QFETCH(QString, shown);
        QSqlQuery handedOut(QSqlDatabase::database());
        handedOut.prepare(QStringLiteral("UPDATE `order` SET status = 'given' WHERE uuid = ?"));
        handedOut.addBindValue(order);
        QVERIFY(handedOut.exec());
        runToTheEnd(shown);
        QCOMPARE(storedStatus(order), QStringLiteral("given"));
        QCOMPARE(journalRows(order), 0);
        QTRY_COMPARE(board()->rowCount(), 0);
    }

    void packingSwitchedOffChangesNothing()
    {
        shell->env().terminalConfig.set(TermianlConfig(QJsonObject{{"is_packaged", false}, {"is_given", true}}));
        runToTheEnd(QStringLiteral("created"));
        QCOMPARE(storedStatus(order), QStringLiteral("created"));
        QCOMPARE(journalRows(order), 0);
    }

    void missingOrderReachesTheCallbackAndTheDialog()
    {
        QQmlApplicationEngine engine;
        QObject *dialog = loadMainWindow(engine);
        QVERIFY(dialog);

        QJSValue answers = engine.newArray();
        engine.globalObject().setProperty(QStringLiteral("answers"), answers);
        const QJSValue callback = engine.evaluate(QStringLiteral("(function (m, d) { answers.push([m, d]); })"));
        shell->core->runAction(QStringLiteral("change_order_status_action"),
                               {{"uuid", "no-such-order"}, {"statusName", "created"}}, callback);
        QTRY_COMPARE(answers.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(answers.property(0).property(0).toString(), QStringLiteral("Неудалось найти заказ"));
        QCOMPARE(answers.property(0).property(1).toString(), QString());
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("text").toString(), QStringLiteral("Неудалось найти заказ"));
        QCOMPARE(storedStatus(order), QStringLiteral("created"));
    }

private:
    SqlOrdersViewModel *board() { return shell->core->ordersPage()->allOrderViewModel(); }

    QString boardStatus() { return board()->data(board()->index(0, 0), SqlOrdersViewModel::StatusNameRole).toString(); }

    // Runs the action for the order with that status and waits until it is settled.
    void runToTheEnd(const QString &status)
    {
        shell->core->runAction(QStringLiteral("change_order_status_action"), {{"uuid", order}, {"statusName", status}});
        QTRY_VERIFY(shell->core->findChildren<IAction *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<ShellFixture> shell;
    QString order;
};

KV_TEST_MAIN(TestChangeOrderStatus)
#include "tst_changeorderstatus.moc"
