#pragma once

#include "backofficefixture.h"
#include "shellfixture.h"
#include "terminalidentity.h"
#include "windowfixture.h"

#include <QNetworkProxy>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The program's real main window over a fresh terminal whose back office is
// our emulator on 127.0.0.1 (terminal "pk-demo-0001" of tenant "demo"), for
// walking the road a person walks: domain, loading, PIN, the order pages.
struct RoadFixture
{
    std::unique_ptr<BackOfficeFixture> office;
    ShellFixture shell;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QStringList stages; // every stage text the loading page was given
    QStringList qmlWarnings; // every warning of the QML engine: binding loops, bad types, failed lookups

    RoadFixture() : office(BackOfficeFixture::forTerminal())
    {
        prepare(office->emulator().apiHost());
    }

    // The terminal over the data folder `folder`, its back office the
    // emulator program behind the HTTP proxy at 127.0.0.1:`officePort`
    // (answering for `apiHost`), whether that program still runs or not.
    RoadFixture(const ShellFixture::DataFolder &folder, quint16 officePort, const QString &apiHost)
        : shell((applyTerminalIdentity(), folder))
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), officePort));
        prepare(apiHost);
    }

    void prepare(const QString &apiHost)
    {
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                qmlWarnings << warning.toString();
        });
        AppEnv &env = shell.env();
        env.host.set(apiHost);
        env.useHttps.set(false);
        env.uuid.set(QString::fromLatin1(BackOfficeFixture::Terminal));
        QObject::connect(shell.core->authPage(), &AuthPage::loadingStatusChanged, shell.core->authPage(),
                         [this] { stages << shell.core->authPage()->loadingStatus(); });
    }

    // The window at `size`; an invalid size leaves it as the window sizes
    // itself (full screen, where the settings ask for it).
    bool load(const QSize &size = QSize(1280, 800))
    {
        loadMainWindow(engine);
        if (engine.rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window)
            return false;
        if (size.isValid())
            window->resize(size);
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    QObject *object(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QObject *stack() const { return object("main.stack"); }
    QObject *top() const { return stack()->property("currentItem").value<QObject *>(); }
    int depth() const { return stack()->property("depth").toInt(); }

    bool settledOn(const char *page, int timeoutMs = 15000) const
    {
        return QTest::qWaitFor([&] { return top() == object(page) && !stack()->property("busy").toBool(); },
                               timeoutMs);
    }

    // The object `name` under `page`: among its children, or anywhere in the
    // visual tree under it (the items that repeaters and loaders made).
    QObject *child(const char *page, const char *name) const
    {
        QObject *root = object(page);
        if (QObject *found = root->findChild<QObject *>(QLatin1String(name)))
            return found;
        return itemNamed(root, QLatin1String(name));
    }
    QQuickItem *item(const char *page, const char *name) const { return qobject_cast<QQuickItem *>(child(page, name)); }

    void touch(const QQuickItem *target) { touchItem(window, target); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::KeypadModifier) { QTest::keyClick(window, key, modifiers); }

    // Types the domain and presses Return: the field takes the keys from
    // the start, untouched.
    void signIn(const QString &domain)
    {
        for (const QChar letter : domain)
            QTest::keyClick(window, letter.toLatin1());
        key(Qt::Key_Return, Qt::NoModifier);
    }

    // The PIN typed on the keypad, or touched on the lock page's numpad.
    void typePin(const QString &pin)
    {
        for (const QChar digit : pin)
            key(Qt::Key(Qt::Key_0 + digit.digitValue()));
    }
    void touchPin(const QString &pin)
    {
        for (const QChar digit : pin)
            touch(item("main.block_page", qPrintable(QStringLiteral("numpadKey_") + digit)));
    }

    // The lock page waits for its code once its help hint has opened (the
    // code is emptied when the page comes to rest).
    bool lockPageReady() const
    {
        return settledOn("main.block_page", 30000)
               && QTest::qWaitFor([&] { return child("main.block_page", "helpPopup")->property("opened").toBool(); });
    }

    // From a fresh start to the all-orders page: the domain, the first
    // synchronisation and the PIN typed on the keypad.
    bool toOrders(const QString &pin, const QSize &size = QSize(1280, 800))
    {
        if (!load(size))
            return false;
        signIn(QStringLiteral("demo"));
        if (!lockPageReady())
            return false;
        typePin(pin);
        return settledOn("main.orders_page");
    }

    // The support dialog, opened from the header's menu: "*", "/" to its
    // support entry, Enter.
    QObject *openSupportDialog()
    {
        QObject *support = object("main.support_dialog");
        key(Qt::Key_Asterisk);
        key(Qt::Key_Slash);
        key(Qt::Key_Enter);
        return QTest::qWaitFor([&] { return support->property("opened").toBool(); }) ? support : nullptr;
    }

    // The status of order `number` in the emulator's store.
    QString officeStatus(const QString &number)
    {
        for (const QJsonObject &row : office->emulator().tenant().rows(QStringLiteral("order")))
            if (row.value(QLatin1String("number")).toString() == number)
                return row.value(QLatin1String("status")).toString();
        return {};
    }
};

// Ends `road`'s window and terminal; the test fails when the QML engine
// warned meanwhile (binding loops, bad types, failed lookups).
inline void endRoadWithoutWarnings(std::unique_ptr<RoadFixture> &road)
{
    const QStringList warnings = road ? road->qmlWarnings : QStringList();
    road.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}
