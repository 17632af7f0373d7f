#pragma once

#include "boardseed.h"
#include "shellfixture.h"

#include <algorithm>
#include <memory>

#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// A real touch: the mouse pressed on the window over the middle of `item`,
// wherever the scene puts it, and released there; the window handles what is
// pending in between, as it does under a finger.
inline void touchItem(QQuickWindow *window, const QQuickItem *item)
{
    const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, middle);
}

// The status dialogs titled `title` that the window shows.
inline QList<QObject *> shownStatusDialogs(const QQuickWindow *window, const QString &title)
{
    QList<QObject *> found;
    for (QObject *object : window->findChildren<QObject *>())
        if (QByteArray(object->metaObject()->className()).startsWith("StatusDialog")
            && object->property("text").toString() == title && object->property("visible").toBool())
            found << object;
    return found;
}

// The UiSettings singleton of the window's engine.
inline QObject *uiSettingsOf(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport kv4App\nQtObject { property QtObject settings: UiSettings }\n",
                      QUrl(QStringLiteral("qrc:/uisettingsprobe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    return probe ? probe->property("settings").value<QObject *>() : nullptr;
}

// The program's real main window over a shell whose order board holds orders
// of the current general shift. Signing in needs the back office, so the
// window is walked to the order pages the way its own page flow does it: the
// authorisation page's `signed` and the lock page's `userSigned` are raised
// from outside, and the loading page hears a finished synchronisation from
// the real back-office service (offline it goes on by itself: the seeded
// point database counts as one a whole synchronisation filled).
struct WindowFixture
{
    ShellFixture shell;
    BoardSeed seed{QSqlDatabase::database()};
    Shift shift;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    explicit WindowFixture(const QString &terminal = QStringLiteral(R"({"is_packaged": true, "is_given": true})"))
        : shell({{QStringLiteral("terminal"), terminal}})
    {
        shift = seed.generalShift();
        shell.env().lastUpdate.set(1700000000);
    }

    // An order of the general shift with one receipt and one item per status.
    QString order(int number, const QStringList &statuses, BoardSeed::OrderRow row = {},
                  const QList<int> &menuIds = {})
    {
        row.shiftUuid = shift.uuidValue();
        row.number = QString::number(number);
        row.createdAt = row.createdAt == 1000 ? 1000 + number : row.createdAt;
        const QString uuid = seed.order(row);
        const QString receipt = seed.receipt(uuid);
        for (int i = 0; i < statuses.size(); ++i)
            seed.item(receipt, {.menuId = menuIds.value(i, 1), .status = statuses.at(i), .createdAt = row.createdAt});
        return uuid;
    }

    // Loads the window at `size` (by default its design size, whatever the
    // test platform's screen) and hands the board its shift; true when the
    // window stands and the board holds `orders` rows. An invalid size leaves
    // the window as it sizes itself.
    bool load(int orders, const QSize &size = QSize(1280, 776))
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
        if (!QTest::qWaitForWindowActive(window))
            return false;
        shell.env().generalShift.set(shift);
        return QTest::qWaitFor([&] { return shell.core->ordersPage()->allOrdersCount() == orders; });
    }

    QObject *object(const char *name) const { return window->findChild<QObject *>(QLatin1String(name)); }
    QObject *stack() const { return object("main.stack"); }
    QObject *top() const { return stack()->property("currentItem").value<QObject *>(); }
    int depth() const { return stack()->property("depth").toInt(); }

    // True once the stack has come to rest with `page` on top.
    bool settledOn(const char *page) const
    {
        return QTest::qWaitFor([&] { return top() == object(page) && !stack()->property("busy").toBool(); });
    }

    // True once the lock page is on top and has taken over: it empties the
    // code and opens its hint only after the stack has come to rest.
    bool settledOnLockPage() const
    {
        if (!settledOn("main.block_page"))
            return false;
        QObject *help = object("main.block_page")->findChild<QObject *>(QStringLiteral("helpPopup"));
        return QTest::qWaitFor([&] { return help->property("visible").toBool(); });
    }

    // Walks from the authorisation page to the all-orders page.
    bool showOrders()
    {
        QMetaObject::invokeMethod(object("main.auth_page"), "signed");
        if (!QTest::qWaitFor([&] { return depth() > 1 && !stack()->property("busy").toBool(); }))
            return false;
        if (top() == object("main.loading_page"))
            Q_EMIT shell.core->backSync()->syncFinished();
        if (!settledOn("main.block_page"))
            return false;
        QMetaObject::invokeMethod(object("main.block_page"), "userSigned");
        if (!settledOn("main.orders_page"))
            return false;
        QQuickItem *view = object("main.orders_page")->findChild<QQuickItem *>(QStringLiteral("ordersView"));
        return QTest::qWaitFor([&] { return view->property("count").toInt() == shell.core->ordersPage()->allOrdersCount(); });
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::KeypadModifier)
    {
        QTest::keyClick(window, key, modifiers);
        if (key == Qt::Key_Backspace)
            QVERIFY(backspaceOver());
    }

    void touch(const QQuickItem *item) { touchItem(window, item); }

    // True once the window has drawn a new frame: a popup or page just shown
    // is laid out where touches will find it.
    bool drawn()
    {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        return frame.wait(2000);
    }

    void send(QEvent::Type type, Qt::Key key, bool autoRepeat)
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(window, &event);
    }

    // True once no key receiver of the window is inside a Backspace stroke:
    // a release ends one only when no press follows at once.
    bool backspaceOver() const
    {
        return QTest::qWaitFor([this] {
            const QList<QObject *> all = window->findChildren<QObject *>();
            return std::none_of(all.cbegin(), all.cend(),
                                [](const QObject *o) { return o->property("backSpaceHeld").toBool(); });
        });
    }

    // Backspace held, the platform repeating it, until the window's hint
    // mode switches (or, for a stroke that edits a field, well past the hold
    // time), then let go.
    void holdBackspace()
    {
        const bool hints = window->property("isToolTipsOpened").toBool();
        const int holdTime = object("main.hot_keys")->property("holdTime").toInt();
        send(QEvent::KeyPress, Qt::Key_Backspace, false);
        send(QEvent::KeyPress, Qt::Key_Backspace, true);
        send(QEvent::KeyPress, Qt::Key_Backspace, true);
        const bool switched =
            QTest::qWaitFor([&] { return window->property("isToolTipsOpened").toBool() != hints; }, holdTime * 4);
        send(QEvent::KeyRelease, Qt::Key_Backspace, false);
        QVERIFY(backspaceOver());
        // Letting go changes nothing more: the mode is what the hold made it.
        QCOMPARE(window->property("isToolTipsOpened").toBool() != hints, switched);
    }

    void shortBackspace()
    {
        QTest::keyClick(window, Qt::Key_Backspace);
        QVERIFY(backspaceOver());
    }

    // The colour `name` of the `Theme` singleton, read through the window's own imports.
    QColor theme(const char *name) const
    {
        QQmlExpression colour(qmlContext(window), window, QStringLiteral("Theme.") + QLatin1String(name));
        return colour.evaluate().value<QColor>();
    }

    // The kit's message boxes now shown with the title `title`.
    QList<QObject *> statusDialogs(const QString &title) const { return shownStatusDialogs(window, title); }

    // Makes a member of staff with the rights string `access` the signed-in user.
    void signInUser(const QString &access)
    {
        User user;
        user.id = 7;
        user.access = access;
        shell.env().user.set(user);
    }
};

// The card of row `row` in an order strip; null while it is not built.
inline QObject *cardAt(QObject *view, int row)
{
    QQuickItem *card = nullptr;
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, row));
    return card;
}

// The first item of the visual tree under `root` (itself included) that
// `matches`; items that repeaters, views and loaders make are found too,
// though they are no QObject children of the page.
template <typename Predicate>
QQuickItem *findItem(QQuickItem *root, Predicate matches)
{
    QList<QQuickItem *> items{root};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item && matches(item))
            return item;
        if (item)
            items << item->childItems();
    }
    return nullptr;
}

inline QQuickItem *itemNamed(QObject *root, const QString &name)
{
    return findItem(qobject_cast<QQuickItem *>(root), [&](QQuickItem *item) { return item->objectName() == name; });
}
