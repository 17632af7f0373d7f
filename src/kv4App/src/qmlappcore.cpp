/*
 * Gives QML access to the one application core and runs actions by name. `runAction` creates the
 * action with the main object last stored by `mainCompleted`, becomes its parent and executes it.
 * A future that is already finished is settled at once, any other through a watcher.
 * `settleAction` logs success or passes the failure to `reportFailure`, which shows a dialog and
 * calls the QML callback; either way the action is then deleted.
 */
#include "qmlappcore.h"

#include "actions/actionregistry.h"
#include "appcore/flowarguments.h"
#include "shared/appexception.h"
#include "shared/logmessage.h"

#include <QFutureWatcher>
#include <QJSEngine>
#include <QQmlEngine>

#include <exception>

QmlAppCore *QmlAppCore::instance = nullptr;

QmlAppCore::QmlAppCore(QObject *parent)
    : AppCore(parent)
{
    connect(&m_settingsPage, &SettingsPage::retranslateUI, this, &QmlAppCore::retranslateUI);
}

QmlAppCore::QmlAppCore(const QString &dbPath, MigrationList migrations, std::unique_ptr<IMigration> cumulative,
                       QObject *parent)
    : AppCore(dbPath, std::move(migrations), std::move(cumulative), parent)
{
    connect(&m_settingsPage, &SettingsPage::retranslateUI, this, &QmlAppCore::retranslateUI);
}

QmlAppCore::~QmlAppCore()
{
    // Only the registered core clears the pointer, so that `create` returns null afterwards and
    // not a destroyed object.
    if (instance == this)
        instance = nullptr;
}

QmlAppCore *QmlAppCore::create(QQmlEngine *engine, QJSEngine *)
{
    if (instance && engine && engine->thread() != instance->thread()) {
        KV_LOG(LogWarning, "QmlAppCore::create",
               "[QML_APP_CORE] op=create status=err desr=" << tr("Создание instance должно быть в потоке engine"));
    }
    // Keeps the QML engine from taking ownership of the core and deleting it.
    if (instance)
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void QmlAppCore::mainCompleted(QObject *main)
{
    m_main = main;
}

void QmlAppCore::runAction(QString name, QJsonObject args, QJSValue cb)
{
    KV_LOG(LogDebug, "QmlAppCore::runAction", "[ACTION] name=" << name << " args=" << loggedFlowArguments(args));
    IAction *action = createActionByName(name, this, appEnv(), m_pageServices, m_main.data(), args);
    action->setParent(this);
    const QFuture<void> future = action->execute();
    if (future.isFinished()) {
        settleAction(name, action, cb, future);
        return;
    }
    // Finished elsewhere: settled on this thread; gone with the action if the core goes first.
    auto *watcher = new QFutureWatcher<void>(action);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, name, action, cb, future] { settleAction(name, action, cb, future); });
    // Set after the connection, so that a future finishing in between cannot have its signal
    // missed.
    watcher->setFuture(future);
}

void QmlAppCore::settleAction(const QString &name, IAction *action, const QJSValue &cb, QFuture<void> future)
{
    try {
        // Does not block, as the future is finished; it rethrows a stored exception. It must come
        // before the `isCanceled` test, since a failed future counts as cancelled too and its
        // cause would be lost.
        future.waitForFinished();
        if (future.isCanceled())
            reportFailure(name, action, cb, tr("Действие отменено"), QString());
        else
            KV_LOG(LogDebug, "QmlAppCore::runAction::<lambda_1>::operator ()",
                   "[ACTION_RESULT] name=" << name << " status=ok");
    } catch (const AppException &e) {
        reportFailure(name, action, cb, e.text(), e.description());
    } catch (const std::exception &e) {
        reportFailure(name, action, cb, tr("Не удалось выполнить действие"), QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(name, action, cb, tr("Не удалось выполнить действие"), QString());
    }
    // Deferred because this may run inside the `finished` signal of the watcher, which is a child
    // of the action.
    action->deleteLater();
}

void QmlAppCore::reportFailure(const QString &name, IAction *action, const QJSValue &cb, const QString &message,
                               const QString &description)
{
    KV_LOG(LogWarning, "QmlAppCore::runAction::<lambda_2>::operator ()",
           "[ACTION_RESULT] name=" << name << " status=error msg=" << message << " desc=" << description);
    action->showStatusDialog(message, description);
    // The callback hears of failures only, and a caller may leave it out.
    if (cb.isCallable())
        cb.call({QJSValue(message), QJSValue(description)});
}
