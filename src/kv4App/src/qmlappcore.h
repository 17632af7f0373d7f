#pragma once

#include "actions/ordermovehold.h"
#include "appcore/appcore.h"
#include "pages/authpage/authpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/settingspage/settingspage.h"
#include "pageservices.h"
#include "qmlappenv.h"

#include <QJSValue>
#include <QJsonObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class IAction;
class QJSEngine;
class QQmlEngine;

// The application core as the screens see it, the QML singleton `AppCore`:
// the environment mirror, the three page objects, and `runAction`, the one
// entry through which a screen starts an application action. Exactly one
// instance exists; `main` creates it before the QML is loaded.
class QmlAppCore : public AppCore
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppCore)
    QML_SINGLETON
    Q_PROPERTY(QmlAppEnv *qmlEnv READ qmlEnv CONSTANT FINAL)
    Q_PROPERTY(AppEnv *env READ appEnv CONSTANT FINAL)
    Q_PROPERTY(BackSyncDBService *syncDBService READ backSync CONSTANT FINAL)
    Q_PROPERTY(LocalSyncDBService *localSyncDBService READ localSync CONSTANT FINAL)
    Q_PROPERTY(AuthPage *authPage READ authPage CONSTANT FINAL)
    Q_PROPERTY(OrdersPage *orderspage READ ordersPage CONSTANT FINAL)
    Q_PROPERTY(SettingsPage *settingspage READ settingsPage CONSTANT FINAL)
public:
    // Throws AppException when the core cannot start (the database cannot be
    // brought up to date).
    // Not default-constructible: the QML engine must take the one instance from `create`.
    explicit QmlAppCore(QObject *parent);
    // The same over the database file at `dbPath` with the given schema steps.
    QmlAppCore(const QString &dbPath, MigrationList migrations, std::unique_ptr<IMigration> cumulative,
               QObject *parent = nullptr);
    ~QmlAppCore() override;

    // The one instance, set by whoever created it.
    static QmlAppCore *instance;
    // The QML singleton factory: hands out the instance, kept by the native side.
    static QmlAppCore *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QmlAppEnv *qmlEnv() { return &m_qmlEnv; }
    AuthPage *authPage() { return &m_authPage; }
    OrdersPage *ordersPage() { return &m_ordersPage; }
    SettingsPage *settingsPage() { return &m_settingsPage; }
    OrderMoveHold *orderMoveHold() { return &m_orderMoveHold; }
    const PageServices &pageServices() const { return m_pageServices; }

Q_SIGNALS:
    void retranslateUI();

public Q_SLOTS:
    // Creates the action by name and runs it; its failure is logged, shown in
    // the main window's status dialog and handed to `cb` as (message,
    // description). A success is only logged.
    void runAction(QString name, QJsonObject args = QJsonObject(), QJSValue cb = QJSValue());
    // The main window, for the actions' status dialog; forgotten when it is destroyed.
    void mainCompleted(QObject *main);
    // Whether the signed-in user holds the right `action`; never asks for a PIN.
    bool accessTo(const QString &action) { return userAccess()->accessTo(action); }

private:
    // Logs the action's outcome, reports a failure, and schedules the action's deletion.
    void settleAction(const QString &name, IAction *action, const QJSValue &cb, QFuture<void> future);
    void reportFailure(const QString &name, IAction *action, const QJSValue &cb, const QString &message,
                       const QString &description);

    // Built after the core, from its environment and services.
    QmlAppEnv m_qmlEnv{appEnv()};
    AuthPage m_authPage{appEnv(), backSync(), localSync(), &userAccess()->pinAttempts()};
    OrdersPage m_ordersPage{appEnv()};
    OrderMoveHold m_orderMoveHold{m_ordersPage.allOrderViewModel()};
    PageServices m_pageServices{userAccess(), businessAccess(), logic(), &m_orderMoveHold};
    SettingsPage m_settingsPage{appEnv()};
    QPointer<QObject> m_main;
};
