// The application actions: creation by name with its fallback, and the next
// status the order status action asks the core for.

#include "actions/actionregistry.h"
#include "actions/changeorderstatusaction.h"
#include "actions/unknownaction.h"
#include "appcore/appenv.h"
#include "appcore/iappcore.h"
#include "futurewait.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QJsonObject>
#include <QTest>

namespace {

// Records every dispatch and answers with the given outcome.
class RecordingCore : public IAppCore
{
public:
    QList<std::pair<QString, QJsonObject>> calls;
    std::optional<TextException> failure;

    QFuture<FlowResult> dispatch(const QString &name, const QJsonObject &args) override
    {
        calls << std::make_pair(name, args);
        if (failure)
            return QtFuture::makeExceptionalFuture<FlowResult>(*failure);
        return QtFuture::makeReadyFuture(FlowResult());
    }
};

class NamedAction : public IAction
{
public:
    using IAction::IAction;
    QFuture<void> run() override { return QtFuture::makeReadyFuture(); }
};

} // namespace

class TestActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextStatusFollowsTheTerminal_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("next");

        QTest::newRow("packing off") << false << true << "created" << QString();
        QTest::newRow("packing off, packaged") << false << true << "packaged" << QString();
        QTest::newRow("already given") << true << true << "given" << QString();
        QTest::newRow("packaged, giving on") << true << true << "packaged" << "given";
        QTest::newRow("packaged, giving off") << true << false << "packaged" << "packaged";
        QTest::newRow("created") << true << false << "created" << "packaged";
        QTest::newRow("empty status") << true << true << "" << "packaged";
        QTest::newRow("other case") << true << true << "Packaged" << "packaged";
        QTest::newRow("other case of given") << true << true << "Given" << "packaged";
    }

    void nextStatusFollowsTheTerminal()
    {
        QFETCH(bool, packaged);
        QFETCH(bool, given);
        QFETCH(QString, status);
        QFETCH(QString, next);

        AppEnv env;
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"is_packaged", packaged}, {"is_given", given}}));
        RecordingCore core;
        std::unique_ptr<IAction> action(createActionByName(QStringLiteral("change_order_status_action"), &core, &env,
                                                           PageServices(), nullptr,
                                                           {{"uuid", "order-1"}, {"statusName", status}}));
        QVERIFY(qobject_cast<ChangeOrderStatusAction *>(action.get()));
        QVERIFY(failureText(action->execute()).isEmpty());

        if (next.isEmpty()) {
            QVERIFY(core.calls.isEmpty());
            return;
        }
        QCOMPARE(core.calls.size(), 1);
        QCOMPARE(core.calls.first().first, QStringLiteral("order_status"));
        QCOMPARE(core.calls.first().second,
                 QJsonObject({{"uuid", "order-1"}, {"statusName", next}, {"expectedStatus", status}}));
    }

    void configurationIsReadWhenTheActionRuns()
    {
        AppEnv env;
        RecordingCore core;
        std::unique_ptr<IAction> action(createActionByName(QStringLiteral("change_order_status_action"), &core, &env,
                                                           PageServices(), nullptr, {{"statusName", "created"}}));
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"is_packaged", true}}));
        awaitFuture(action->execute());
        QCOMPARE(core.calls.size(), 1);
        QCOMPARE(core.calls.first().second.value("uuid").toString(), QString());
    }

    void failedDispatchFailsTheAction()
    {
        AppEnv env;
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"is_packaged", true}}));
        RecordingCore core;
        core.failure = TextException(QStringLiteral("Неудалось найти заказ"), QString());
        std::unique_ptr<IAction> action(createActionByName(QStringLiteral("change_order_status_action"), &core, &env,
                                                           PageServices(), nullptr, {{"uuid", 5}}));
        QCOMPARE(failureText(action->execute()), QStringLiteral("Неудалось найти заказ"));
    }

    void unknownNameGivesAFailingAction()
    {
        AppEnv env;
        RecordingCore core;
        std::unique_ptr<IAction> action(createActionByName(QStringLiteral("foo"), &core, &env, PageServices(), nullptr, {}));
        QVERIFY(qobject_cast<UnknownAction *>(action.get()));
        const auto failure = [&] {
            try {
                awaitFuture(action->execute());
            } catch (const AppException &e) {
                return std::make_pair(e.text(), e.description());
            }
            return std::make_pair(QString(), QString());
        }();
        QCOMPARE(failure.first, QStringLiteral("Неизвестное действие"));
        QCOMPARE(failure.second, QStringLiteral("Внутренняя ошибка приложения"));
        QVERIFY(core.calls.isEmpty());
    }

    void registryLookupIsExactAndLatestWins()
    {
        AppEnv env;
        RecordingCore core;
        const auto create = [&](const char *name) {
            return std::unique_ptr<IAction>(createActionByName(QString::fromLatin1(name), &core, &env, PageServices(),
                                                               nullptr, {}));
        };
        QVERIFY(qobject_cast<UnknownAction *>(create("Change_Order_Status_Action").get()));

        registerAction("probe_action", [](const QJsonObject &, IAppCore *, const AppEnv *, const PageServices &,
                                          QObject *) -> IAction * { return nullptr; });
        QVERIFY(qobject_cast<UnknownAction *>(create("probe_action").get()));
        registerAction("probe_action", [](const QJsonObject &, IAppCore *core, const AppEnv *env,
                                          const PageServices &services, QObject *root) -> IAction * {
            return new NamedAction(core, env, services, root);
        });
        std::unique_ptr<IAction> action = create("probe_action");
        QVERIFY(action && !qobject_cast<UnknownAction *>(action.get()));
        QVERIFY(!action->parent());
        actionRegistry().remove(QStringLiteral("probe_action"));
    }

    void executeRunsTheWorkAtOnceAndCarriesItsThrow()
    {
        class Throwing : public IAction
        {
        public:
            using IAction::IAction;
            int runs = 0;
            QFuture<void> run() override
            {
                ++runs;
                throw TextException(QStringLiteral("сбой"), QString());
            }
        };
        AppEnv env;
        Throwing action(nullptr, &env, PageServices(), nullptr);
        const QFuture<void> future = action.execute();
        QCOMPARE(action.runs, 1);
        QCOMPARE(failureText(future), QStringLiteral("сбой"));
    }
};

KV_TEST_GUILESS_MAIN(TestActions)
#include "tst_actions.moc"
