// Who owns the keys, in the real window with real key events: at any moment
// only the surface on top (the board, a menu, a dialog, the notice of a
// closed shift, the settings page, the lock page) acts on a key, and nothing
// under it changes: no order moves, no card is chosen or let go, no page
// changes. A table over every surface and every key of the keypad.

#include "testcaseregistry.h"
#include "windowfixture.h"

#include "registeredflow.h"

#include <QJSValue>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <QPointer>
#include <QtQml/QQmlExtensionPlugin>
#include <QQmlComponent>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// A key as the keypad or the main keyboard sends it.
struct Press
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const QList<Press> &allKeys()
{
    static const QList<Press> keys = {
        {"0", Qt::Key_0, Qt::KeypadModifier},       {"1", Qt::Key_1, Qt::KeypadModifier},
        {"2", Qt::Key_2, Qt::KeypadModifier},       {"3", Qt::Key_3, Qt::KeypadModifier},
        {"4", Qt::Key_4, Qt::KeypadModifier},       {"5", Qt::Key_5, Qt::KeypadModifier},
        {"6", Qt::Key_6, Qt::KeypadModifier},       {"7", Qt::Key_7, Qt::KeypadModifier},
        {"8", Qt::Key_8, Qt::KeypadModifier},       {"9", Qt::Key_9, Qt::KeypadModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier}, {"*", Qt::Key_Asterisk, Qt::KeypadModifier},
        {"/", Qt::Key_Slash, Qt::KeypadModifier},   {"+", Qt::Key_Plus, Qt::KeypadModifier},
        {"-", Qt::Key_Minus, Qt::KeypadModifier},   {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    };
    return keys;
}

// Runs `work` each time `sender` emits `signal`, a signal known by its name
// alone (one of the controls' own classes), at the moment it is emitted.
class OnSignal : public QObject
{
    Q_OBJECT
public:
    OnSignal(QObject *sender, const char *signal, std::function<void()> work) : m_work(std::move(work))
    {
        connect(sender, signal, this, SLOT(fire()));
    }

private Q_SLOTS:
    void fire() { m_work(); }

private:
    std::function<void()> m_work;
};

} // namespace

class TestKeyOwner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }

    // The rows of the table share one window, brought back to the board by
    // the lock icon and a sign-in between rows: a window for each of them
    // would take minutes.
    void init()
    {
        if (isTableRow() && fixture) {
            QVERIFY(backToTheBoard());
            return;
        }
        ownerReader.reset();
        singletonReaders.clear();
        fixture = std::make_unique<WindowFixture>();
        orders.clear();
        for (int number = 1; number <= 5; ++number)
            orders << fixture->order(number, {QStringLiteral("ready")});
        QVERIFY(fixture->load(5, QSize(1024, 768)));
        if (QTest::currentTestFunction() == QByteArrayView("theLanguagePanelHoldsTheKeys"))
            return;
        QVERIFY(fixture->showOrders());
        QVERIFY(fixture->drawn());
    }

    void cleanup()
    {
        if (!isTableRow() || QTest::currentTestFailed()) {
            ownerReader.reset();
            singletonReaders.clear();
            fixture.reset();
        }
    }

    // What each key does on each surface over the board with card 1 chosen:
    //   stays   the surface stays on top and nothing changes;
    //   closes  the surface closes, what was under it is on top again;
    //   locks   every surface closes, the lock page alone is on top and
    //           no card is chosen;
    //   acts    the surface does its own work (named in `work`).
    void keysReachOnlyTheTop_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome");

        const QHash<QString, QHash<QString, QString>> table = {
            {QStringLiteral("menu"),
             {{"0", "locks"}, {"Escape", "closes"}, {"*", "closes"}, {"Backspace", "closes"}, {"/", "acts"}}},
            {QStringLiteral("support"), {{"0", "locks"}, {"Escape", "closes"}, {"Backspace", "closes"}}},
            {QStringLiteral("removal"), {{"0", "locks"}, {"Escape", "closes"}}},
            {QStringLiteral("error"),
             {{"0", "locks"}, {"Escape", "closes"}, {"Return", "closes"}, {"keypad Enter", "closes"}}},
            {QStringLiteral("shift"),
             {{"0", "locks"}, {"Escape", "locks"}, {"Return", "locks"}, {"keypad Enter", "locks"}}},
            {QStringLiteral("connection"),
             {{"0", "locks"}, {"Escape", "closes"}, {"*", "closes"}, {"Backspace", "closes"}}},
            {QStringLiteral("lock"),
             {{"0", "acts"}, {"1", "acts"}, {"2", "acts"}, {"3", "acts"}, {"4", "acts"}, {"5", "acts"},
              {"6", "acts"}, {"7", "acts"}, {"8", "acts"}, {"9", "acts"}}},
            {QStringLiteral("settings"),
             {{"0", "locks"}, {"Escape", "closes"}, {"Backspace", "closes"}, {"*", "acts"}, {"2", "acts"},
              {"8", "acts"}, {"4", "acts"}, {"6", "acts"}, {"Return", "acts"}, {"keypad Enter", "acts"}}},
        };
        for (auto surface = table.cbegin(); surface != table.cend(); ++surface) {
            for (const Press &press : allKeys()) {
                const QString outcome = surface->value(QLatin1String(press.name), QStringLiteral("stays"));
                QTest::addRow("%s, %s", qPrintable(surface.key()), press.name)
                    << surface.key() << int(press.key) << int(press.modifiers) << outcome;
            }
        }
    }

    void keysReachOnlyTheTop()
    {
        QFETCH(QString, surface);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);
        const RegisteredFlow moves(QStringLiteral("order_status"));
        QObject *board = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        QCOMPARE(board->property("selectedIndex").toInt(), 0);
        const QString chosen = board->property("selectedUuid").toString();
        QQuickItem *strip = board->findChild<QQuickItem *>(QStringLiteral("ordersView"));
        const qreal scrolled = strip->property("contentX").toReal();
        const QString tab = toolBarTab();

        QPointer<QObject> top = open(surface);
        QVERIFY2(top, qPrintable(surface));
        QCOMPARE(ownerMismatch(), QString());
        const QObject *page = fixture->top();
        QObject *under = surface == QLatin1String("removal") ? fixture->object("main.support_dialog") : nullptr;

        fixture->key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(fixture->drawn());

        if (outcome == QLatin1String("locks")) {
            QVERIFY(fixture->settledOnLockPage());
            QTRY_VERIFY(!top || !top->property("visible").toBool());
            QVERIFY(openSurfaces().isEmpty());
            QCOMPARE(board->property("selectedIndex").toInt(), -1);
            QCOMPARE(board->property("selectedUuid").toString(), QString());
        } else {
            // The lock let go of the card before the lock page showed.
            QCOMPARE(board->property("selectedUuid").toString(), surface == QLatin1String("lock") ? QString() : chosen);
            QCOMPARE(strip->property("contentX").toReal(), scrolled);
        }
        if (outcome == QLatin1String("stays") || (outcome == QLatin1String("acts") && surface != QLatin1String("settings"))) {
            QVERIFY(top && top->property("visible").toBool());
            QCOMPARE(fixture->top(), page);
            QCOMPARE(toolBarTab(), tab);
        }
        if (outcome == QLatin1String("stays") && (surface == QLatin1String("settings") || surface == QLatin1String("lock")))
            QVERIFY(openSurfaces().isEmpty());
        if (surface == QLatin1String("lock")) {
            QVERIFY(!fixture->object("main.header")->property("visible").toBool());
            QCOMPARE(fixture->object("main.block_page")->findChild<QObject *>(QStringLiteral("codeWidget"))->property("code").toString(),
                     outcome == QLatin1String("acts") ? QString::number(key - Qt::Key_0) : QString());
        }
        if (outcome == QLatin1String("closes")) {
            if (surface == QLatin1String("settings")) {
                QVERIFY(fixture->settledOn("main.orders_page"));
            } else {
                QTRY_VERIFY(!top || !top->property("visible").toBool());
                QCOMPARE(fixture->top(), page);
            }
            // The keys are with whatever is on top now.
            if (under) {
                QVERIFY(under->property("visible").toBool());
                QVERIFY(isReceiverOf(under));
            } else {
                QTRY_COMPARE(fixture->window->activeFocusItem(), fixture->object("main.hot_keys"));
            }
        }
        if (outcome == QLatin1String("acts"))
            checkWork(surface, key);
        QTRY_COMPARE(ownerMismatch(), QString());

        // No order moved: a move asked for now reaches the flow first. The
        // order is one the last rows' moves no longer hold (the hold after a
        // move is a second of the application's own clock), not the chosen card.
        QStringList others = orders;
        others.removeAll(chosen);
        const QString moved = fixture->shell.freeToMove(others);
        QVERIFY(!moved.isEmpty());
        shell().runAction(QStringLiteral("change_order_status_action"),
                          {{QStringLiteral("uuid"), moved}, {QStringLiteral("statusName"), QStringLiteral("ready")}});
        QTRY_VERIFY(!moves.calls().isEmpty());
        QCOMPARE(moves.calls().size(), 1);
        QCOMPARE(moves.calls().first().value(QLatin1String("uuid")).toString(), moved);
    }

    // The board itself: the keys act on it while nothing covers it, and
    // every key that closes a surface gives them back to it.
    void theBoardActsWhenUncovered()
    {
        const RegisteredFlow moves(QStringLiteral("order_status"));
        QObject *board = fixture->object("main.orders_page");
        fixture->key(Qt::Key_2);
        QCOMPARE(board->property("selectedIndex").toInt(), 1);
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(moves.calls().size(), 1);
        QCOMPARE(moves.calls().first().value(QLatin1String("uuid")).toString(), orders.at(1));
        fixture->key(Qt::Key_Escape, Qt::NoModifier);
        fixture->shortBackspace();
        QCOMPARE(board->property("selectedIndex").toInt(), 1);
        fixture->key(Qt::Key_Asterisk);
        QTRY_VERIFY(headerMenu()->property("opened").toBool());
    }

    // A lock locks: from every surface, 0 leaves the lock page alone on top,
    // and until a PIN is typed "/", "/", Enter, "*" and the digits reach no
    // menu and no page behind it; the next user meets no dialog and no
    // chosen card of the last. The lock icon does the same.
    void aLockLocks_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("byIcon");
        for (const char *surface : {"board", "menu", "support", "removal", "error", "shift", "connection", "settings"})
            QTest::addRow("%s, 0", surface) << QString::fromLatin1(surface) << false;
        for (const char *surface : {"board", "settings"})
            QTest::addRow("%s, lock icon", surface) << QString::fromLatin1(surface) << true;
    }

    void aLockLocks()
    {
        QFETCH(QString, surface);
        QFETCH(bool, byIcon);
        const RegisteredFlow moves(QStringLiteral("order_status"));
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"));
        QObject *board = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        QVERIFY(open(surface));
        if (byIcon)
            fixture->touch(itemNamed(fixture->object("main.header"), QStringLiteral("lockButton")));
        else
            fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_VERIFY(openSurfaces().isEmpty());
        QCOMPARE(board->property("selectedIndex").toInt(), -1);

        for (const Qt::Key key : {Qt::Key_Slash, Qt::Key_Slash, Qt::Key_Enter, Qt::Key_Asterisk, Qt::Key_Enter})
            fixture->key(key);
        QVERIFY(fixture->drawn());
        QVERIFY(openSurfaces().isEmpty());
        QCOMPARE(fixture->top(), fixture->object("main.block_page"));
        QVERIFY(!fixture->object("main.header")->property("visible").toBool());
        QVERIFY(moves.calls().isEmpty());

        // The digits are the PIN's alone.
        QObject *code = fixture->object("main.block_page")->findChild<QObject *>(QStringLiteral("codeWidget"));
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
            fixture->key(key);
        QCOMPARE(code->property("code").toString(), QStringLiteral("123"));
        fixture->key(Qt::Key_4);
        QTRY_COMPARE(pin.calls().size(), 1);
        QCOMPARE(pin.calls().first().value(QLatin1String("code")).toString(), QStringLiteral("1234"));
        QVERIFY(fixture->settledOn("main.orders_page"));
        QCOMPARE(board->property("selectedIndex").toInt(), -1);
        QVERIFY(openSurfaces().isEmpty() || surface == QLatin1String("shift"));
    }

    // The key that locks is spent on the lock: the PIN typed after it, at
    // once (while the lock page slides in) or a moment later, is the PIN,
    // from the board, from a menu over it, and from the support dialog over
    // the lock page itself.
    void theLockKeyIsSpent_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("gapMs");
        for (const char *from : {"board", "menu", "support over the lock page"})
            for (const int gap : {0, 50, 200})
                QTest::addRow("%s, keys %d ms apart", from, gap) << QString::fromLatin1(from) << gap;
    }

    void theLockKeyIsSpent()
    {
        QFETCH(QString, from);
        QFETCH(int, gapMs);
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"));
        if (from == QLatin1String("support over the lock page")) {
            fixture->key(Qt::Key_0);
            QVERIFY(fixture->settledOnLockPage());
            QObject *support = fixture->object("main.support_dialog");
            fixture->touch(itemNamed(fixture->object("main.block_page"), QStringLiteral("codeSupport")));
            QTRY_VERIFY(support->property("opened").toBool());
        } else {
            QVERIFY(open(from));
        }
        QVERIFY(fixture->drawn());
        fixture->key(Qt::Key_0);
        for (int digit = 0; digit < 4; ++digit) {
            if (gapMs > 0)
                QTest::qWait(gapMs);
            fixture->key(Qt::Key_1);
        }
        QTRY_COMPARE(pin.calls().size(), 1);
        QCOMPARE(pin.calls().first().value(QLatin1String("code")).toString(), QStringLiteral("1111"));
        QVERIFY(fixture->settledOn("main.orders_page"));
        QVERIFY(openSurfaces().isEmpty());
    }

    // A wrong PIN is shaken away: digits typed or touched while it shakes
    // are dropped and send nothing; once it has gone the next PIN is taken.
    void digitsDuringTheShakeSendNothing()
    {
        RegisteredFlow pin(QStringLiteral("auth_pin_code"), {QJSValue(true)});
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QObject *block = fixture->object("main.block_page");
        QObject *code = block->findChild<QObject *>(QStringLiteral("codeWidget"));
        QObject *shake = block->findChild<QObject *>(QStringLiteral("codeShake"));
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            fixture->key(key);
        QTRY_COMPARE(pin.calls().size(), 1);
        QTRY_VERIFY(shake->property("running").toBool());
        QTest::qWait(300);
        for (int digit = 0; digit < 4; ++digit)
            fixture->key(Qt::Key_1);
        fixture->touch(itemNamed(block, QStringLiteral("numpadKey_5")));
        QVERIFY2(shake->property("running").toBool(), "the machine stalled past the shake");
        QTRY_VERIFY_WITH_TIMEOUT(!shake->property("running").toBool(), 5000);
        QCOMPARE(pin.calls().size(), 1);
        QCOMPARE(code->property("code").toString(), QString());

        pin.answerWith({});
        for (int digit = 0; digit < 4; ++digit)
            fixture->key(Qt::Key_1);
        QTRY_COMPARE(pin.calls().size(), 2);
        QCOMPARE(pin.calls().last().value(QLatin1String("code")).toString(), QStringLiteral("1111"));
        QVERIFY(fixture->settledOn("main.orders_page"));
    }

    // Keys typed for the lock page never act on the board: a fifth digit and
    // Enter typed right after a PIN that opens the board, as it comes on top,
    // choose no card and move no order. Once the board stands its keys act.
    void keysTypedForTheLockPageNeverActOnTheBoard()
    {
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"));
        const RegisteredFlow moves(QStringLiteral("order_status"));
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QObject *board = fixture->object("main.orders_page");
        // The keys go at the very moment the board comes on top, however
        // loaded the machine: a quick hand a moment after the fourth digit.
        bool typed = false;
        const OnSignal onTop(fixture->stack(), SIGNAL(currentItemChanged()), [&] {
            if (fixture->top() != board)
                return;
            fixture->key(Qt::Key_1);
            fixture->key(Qt::Key_Enter);
            typed = true;
        });
        for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
            fixture->key(key);
        QVERIFY(fixture->settledOn("main.orders_page"));
        QVERIFY(typed);
        QCOMPARE(board->property("selectedIndex").toInt(), -1);
        QVERIFY(fixture->drawn());
        QVERIFY(moves.calls().isEmpty());

        fixture->key(Qt::Key_1);
        QCOMPARE(board->property("selectedIndex").toInt(), 0);
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(moves.calls().size(), 1);
        QCOMPARE(moves.calls().first().value(QLatin1String("uuid")).toString(), orders.at(0));
    }

    // A report of the core that comes with every synchronisation pass (a
    // wrong clock) shows once: its later comings update the dialog that
    // stands, none is stacked; Enter answers it, and while it keeps coming
    // it stays away, so the page under it takes the keys (the lock page
    // its PIN).
    void aReportShowsOnce_data()
    {
        QTest::addColumn<bool>("overLockPage");
        QTest::newRow("over the board") << false;
        QTest::newRow("over the lock page") << true;
    }

    void aReportShowsOnce()
    {
        QFETCH(bool, overLockPage);
        const RegisteredFlow pin(QStringLiteral("auth_pin_code"));
        const QString title = QStringLiteral("Неправильно установлено время!");
        if (overLockPage) {
            fixture->key(Qt::Key_0);
            QVERIFY(fixture->settledOnLockPage());
        }
        const auto passes = [&](int count, int first) {
            for (int pass = first; pass < first + count; ++pass) {
                Q_EMIT shell().error(title, QStringLiteral("Действительное время: %1").arg(pass));
                QTest::qWait(20);
            }
        };
        passes(10, 0);
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
        const QPointer<QObject> dialog = fixture->statusDialogs(title).first();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(fixture->drawn());
        QCOMPARE(fixture->statusDialogs(title).size(), 1);
        QCOMPARE(dialog->property("body").toString(), QStringLiteral("Действительное время: 9"));
        QCOMPARE(ownerMismatch(), QString());

        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY(!dialog || !dialog->property("visible").toBool());
        passes(10, 10);
        QVERIFY(fixture->drawn());
        QVERIFY(fixture->statusDialogs(title).isEmpty());
        QVERIFY(openSurfaces().isEmpty());
        if (overLockPage) {
            for (int digit = 0; digit < 4; ++digit)
                fixture->key(Qt::Key_1);
            QTRY_COMPARE(pin.calls().size(), 1);
            QCOMPARE(pin.calls().first().value(QLatin1String("code")).toString(), QStringLiteral("1111"));
            QVERIFY(fixture->settledOn("main.orders_page"));
        } else {
            fixture->key(Qt::Key_1);
            QCOMPARE(fixture->object("main.orders_page")->property("selectedIndex").toInt(), 0);
        }
    }

    // An answered report that stops coming for the quiet spell shows again
    // when it comes back; one closed by a lock, not answered, shows again
    // at its next coming.
    void anAnsweredReportComesBackAfterAQuietSpell()
    {
        QObject *utils = singleton("Utils");
        utils->setProperty("reportQuietMs", 3000);
        const QString title = QStringLiteral("Сбой синхронизации");
        const auto report = [&] { Q_EMIT shell().error(title, QStringLiteral("Нет ответа")); };
        report();
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
        QTRY_VERIFY(fixture->statusDialogs(title).first()->property("opened").toBool());
        fixture->key(Qt::Key_Escape, Qt::NoModifier);
        QTRY_VERIFY(fixture->statusDialogs(title).isEmpty());
        report();
        QVERIFY(fixture->drawn());
        QVERIFY(fixture->statusDialogs(title).isEmpty());
        // Quiet for the whole spell (its timer, restarted by every coming,
        // has run out): it shows again.
        QList<QPointer<QObject>> spells;
        for (QObject *child : utils->findChildren<QObject *>())
            if (QByteArray(child->metaObject()->className()).contains("Timer") && child->property("interval").toInt() == 3000)
                spells << child;
        QCOMPARE(spells.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!spells.first() || !spells.first()->property("running").toBool(), 10000);
        report();
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
        QTRY_VERIFY(fixture->statusDialogs(title).first()->property("opened").toBool());
        // Closed by the lock, it comes again over the lock page.
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_VERIFY(fixture->statusDialogs(title).isEmpty());
        report();
        QTRY_COMPARE(fixture->statusDialogs(title).size(), 1);
    }

    // No surface is a dead end: each one has a touch and a key that close
    // it or lead on (the notice of a closed shift leads to the lock page),
    // and afterwards whatever is on top holds the keys.
    void everySurfaceHasAWayOn_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("outcome");
        const QList<std::tuple<const char *, QStringList, const char *>> table = {
            {"menu", {"touch outside", "Escape"}, "closes"},
            {"support", {"touch supportBack", "Escape"}, "closes"},
            {"removal", {"touch rejectButton", "Escape"}, "closes"},
            {"error", {"touch acceptButton", "Return", "keypad Enter", "Escape"}, "closes"},
            {"shift", {"touch acceptButton", "Return", "keypad Enter", "Escape"}, "locks"},
            {"connection", {"touch outside", "Escape"}, "closes"},
        };
        for (const auto &[surface, ways, outcome] : table)
            for (const QString &way : ways)
                QTest::addRow("%s, %s", surface, qPrintable(way))
                    << QString::fromLatin1(surface) << way << QString::fromLatin1(outcome);
    }

    void everySurfaceHasAWayOn()
    {
        QFETCH(QString, surface);
        QFETCH(QString, way);
        QFETCH(QString, outcome);
        const RegisteredFlow moves(QStringLiteral("order_status"));
        QObject *board = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        const QString chosen = board->property("selectedUuid").toString();
        const QPointer<QObject> top = open(surface);
        QVERIFY(top);
        QVERIFY(fixture->drawn());
        QObject *under = surface == QLatin1String("removal") ? fixture->object("main.support_dialog") : nullptr;

        if (way == QLatin1String("touch outside")) {
            // A spot of the window no card, header or menu covers.
            const QPoint spot(2, fixture->window->height() - 2);
            QTest::mousePress(fixture->window, Qt::LeftButton, Qt::NoModifier, spot);
            QTest::mouseRelease(fixture->window, Qt::LeftButton, Qt::NoModifier, spot);
        } else if (way.startsWith(QLatin1String("touch "))) {
            auto *content = top->property("contentItem").value<QObject *>();
            QQuickItem *button = itemNamed(content, way.mid(6));
            QVERIFY2(button && button->isVisible(), qPrintable(way));
            fixture->touch(button);
        } else {
            const auto press = std::find_if(allKeys().cbegin(), allKeys().cend(),
                                            [&](const Press &p) { return way == QLatin1String(p.name); });
            QVERIFY(press != allKeys().cend());
            fixture->key(press->key, press->modifiers);
        }

        QTRY_VERIFY(!top || !top->property("visible").toBool());
        if (outcome == QLatin1String("locks")) {
            QVERIFY(fixture->settledOnLockPage());
            QTRY_VERIFY(openSurfaces().isEmpty());
        } else if (under) {
            QVERIFY(under->property("visible").toBool());
            QTRY_VERIFY(isReceiverOf(under));
        } else {
            QCOMPARE(fixture->top(), board);
            QTRY_COMPARE(fixture->window->activeFocusItem(), fixture->object("main.hot_keys"));
            QCOMPARE(board->property("selectedUuid").toString(), chosen);
        }
        QTRY_COMPARE(ownerMismatch(), QString());
        QVERIFY(moves.calls().isEmpty());
    }

    // The notice of a closed shift belongs to the order pages: when the
    // removal of the data takes the terminal back to the sign-in page with
    // the shift closed meanwhile, no notice stands over it, and the domain
    // field takes the keys.
    void theSignInPageIsNeverUnderTheShiftNotice()
    {
        const RegisteredFlow removal(QStringLiteral("remove_db"));
        shell().qmlEnv()->setIsGeneralShiftOpened(false);
        QTRY_COMPARE(shiftNotices().size(), 1);
        QVERIFY(QMetaObject::invokeMethod(fixture->window, "removeDatabase",
                                          Q_ARG(QVariant, QVariant::fromValue(fixture->object("main.support_dialog")))));
        QTRY_COMPARE(removal.calls().size(), 1);
        QVERIFY(fixture->settledOn("main.auth_page"));
        QTRY_VERIFY(shiftNotices().isEmpty());
        QVERIFY(openSurfaces().isEmpty());
        auto *field = fixture->object("main.auth_page")->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        QTRY_VERIFY(field->hasActiveFocus());
        fixture->key(Qt::Key_D, Qt::NoModifier);
        QCOMPARE(field->property("text").toString(), QStringLiteral("d"));
        // A closed shift reported now brings no notice over the sign-in page.
        shell().qmlEnv()->setIsGeneralShiftOpened(true);
        shell().qmlEnv()->setIsGeneralShiftOpened(false);
        QVERIFY(fixture->drawn());
        QVERIFY(shiftNotices().isEmpty());
    }

    // Every time the general shift is found closed, the first time in the
    // run too, the notice stands over the board and holds the keys: neither
    // a key nor a touch moves an order; 0 still locks (as Enter and Escape
    // do, see everySurfaceHasAWayOn).
    void aClosedShiftStopsTheBoard()
    {
        const RegisteredFlow moves(QStringLiteral("order_status"));
        QmlAppEnv *env = shell().qmlEnv();
        QObject *board = fixture->object("main.orders_page");
        fixture->key(Qt::Key_1);
        QQuickItem *card = qobject_cast<QQuickItem *>(
            cardAt(board->findChild<QObject *>(QStringLiteral("ordersView")), 0));
        QQuickItem *button = card->findChild<QQuickItem *>(QStringLiteral("packageButton"));
        QVERIFY(button && button->isVisible());

        for (int round = 0; round < 2; ++round) {
            env->setIsGeneralShiftOpened(false);
            QTRY_COMPARE(shiftNotices().size(), 1);
            QVERIFY(fixture->drawn());
            for (const Qt::Key key : {Qt::Key_1, Qt::Key_Plus, Qt::Key_2, Qt::Key_Slash, Qt::Key_Minus})
                fixture->key(key);
            fixture->touch(button);
            QVERIFY(fixture->drawn());
            QVERIFY(moves.calls().isEmpty());
            env->setIsGeneralShiftOpened(true);
            QTRY_VERIFY(shiftNotices().isEmpty());
        }
        // Opened again, the board moves orders as before.
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(moves.calls().size(), 1);

        env->setIsGeneralShiftOpened(false);
        QTRY_COMPARE(shiftNotices().size(), 1);
        fixture->key(Qt::Key_0);
        QVERIFY(fixture->settledOnLockPage());
        QTRY_VERIFY(shiftNotices().isEmpty());
    }

    void aChosenCardComesIntoView_data()
    {
        QTest::addColumn<bool>("byTouch");
        QTest::newRow("by its digit") << false;
        QTest::newRow("by touch") << true;
    }

    // A card chosen at the strip's cut edge, by its digit or by a touch on
    // the part of it that shows, is scrolled wholly into view before Enter
    // acts on it.
    void aChosenCardComesIntoView()
    {
        QFETCH(bool, byTouch);
        const RegisteredFlow moves(QStringLiteral("order_status"));
        QObject *board = fixture->object("main.orders_page");
        QQuickItem *strip = board->findChild<QQuickItem *>(QStringLiteral("ordersView"));
        QQuickItem *cut = nullptr;
        int cutRow = -1;
        for (int row = 0; row < 5 && !cut; ++row) {
            auto *card = qobject_cast<QQuickItem *>(cardAt(strip, row));
            if (card && card->x() < strip->width() && card->x() + card->width() > strip->width()) {
                cut = card;
                cutRow = row;
            }
        }
        QVERIFY2(cut, "no card is cut by the strip's edge at 1024 x 768");
        if (byTouch) {
            const QPoint shown = cut->mapToScene(QPointF((strip->width() - cut->x()) / 2, cut->height() / 2)).toPoint();
            QVERIFY(shown.x() < fixture->window->width());
            QTest::mouseClick(fixture->window, Qt::LeftButton, Qt::NoModifier, shown);
        } else {
            fixture->key(Qt::Key(Qt::Key_0 + cut->property("delegateNumber").toInt()));
        }
        QCOMPARE(board->property("selectedIndex").toInt(), cutRow);
        const qreal left = strip->property("contentX").toReal();
        QVERIFY(cut->x() >= left);
        QVERIFY(cut->x() + cut->width() <= left + strip->width());
        fixture->key(Qt::Key_Enter);
        QTRY_COMPARE(moves.calls().size(), 1);
        QCOMPARE(moves.calls().first().value(QLatin1String("uuid")).toString(), orders.at(cutRow));
    }

    // The settings page by the keys alone: it opens on its first entry, so
    // the first Enter goes into its list; left comes back; down and up choose
    // an entry, right or Enter go into its list, down and Enter choose in it.
    void settingsByKeys()
    {
        QVERIFY(open(QStringLiteral("settings")));
        QObject *settings = fixture->object("main.settings_page");
        QObject *panel = settings->findChild<QObject *>(QStringLiteral("settings.panel"));
        QVERIFY(panel->property("item").value<QObject *>());
        QCOMPARE(panel->property("item").value<QObject *>()->objectName(), QStringLiteral("settings.theme"));
        QVERIFY(itemNamed(settings, QStringLiteral("setting_open_theme"))->property("isSelected").toBool());
        fixture->key(Qt::Key_Enter);
        QVERIFY(settings->property("isPanelActive").toBool());
        fixture->key(Qt::Key_Left, Qt::NoModifier);
        QVERIFY(!settings->property("isPanelActive").toBool());
        fixture->key(Qt::Key_Up, Qt::NoModifier);
        QCOMPARE(panel->property("item").value<QObject *>()->objectName(), QStringLiteral("settings.theme"));
        fixture->key(Qt::Key_2);
        QCOMPARE(panel->property("item").value<QObject *>()->objectName(), QStringLiteral("settings.language"));
        fixture->key(Qt::Key_8);
        QCOMPARE(panel->property("item").value<QObject *>()->objectName(), QStringLiteral("settings.theme"));
        const QString theme = shell().settingsPage()->property("currentTheme").toString();
        fixture->key(Qt::Key_Enter);
        QVERIFY(settings->property("isPanelActive").toBool());
        fixture->key(Qt::Key_Down, Qt::NoModifier);
        fixture->key(Qt::Key_Up, Qt::NoModifier);
        fixture->key(theme == QLatin1String("dark") ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        fixture->key(Qt::Key_Enter);
        QTRY_VERIFY(shell().settingsPage()->property("currentTheme").toString() != theme);
        fixture->key(Qt::Key_Left, Qt::NoModifier);
        QVERIFY(!settings->property("isPanelActive").toBool());
        fixture->shortBackspace();
        QVERIFY(fixture->settledOn("main.orders_page"));
    }

    // The sign-in page's language panel, reached by a touch, holds the keys
    // while it shows: the domain field behind it takes none. Escape and a
    // short Backspace go back, Enter saves and goes back, every other key
    // changes nothing (0 locks nothing here); back on the domain view the
    // field has the keys again.
    void theLanguagePanelHoldsTheKeys()
    {
        QObject *auth = fixture->object("main.auth_page");
        auto *field = auth->findChild<QQuickItem *>(QStringLiteral("textInputField"));
        auto *panel = auth->findChild<QQuickItem *>(QStringLiteral("languageWidget"));
        auto *domain = auth->findChild<QQuickItem *>(QStringLiteral("domainWidget"));
        auto *swipe = auth->findChild<QQuickItem *>(QStringLiteral("authSwipe"));
        const auto atRest = [&](QQuickItem *view) {
            return QTest::qWaitFor([&] { return qFuzzyCompare(view->mapToScene({}).x() + 1, swipe->mapToScene({}).x() + 1); });
        };
        QTRY_VERIFY(field->hasActiveFocus());
        for (const Press &press : allKeys()) {
            const QByteArray name = press.name;
            QVERIFY2(atRest(domain), name);
            fixture->touch(itemNamed(auth, QStringLiteral("languageRow")));
            QTRY_COMPARE(swipe->property("currentIndex").toInt(), 1);
            QVERIFY2(atRest(panel), name);
            QCOMPARE(objectOf(keyOwner()->property("top")), panel);
            QCOMPARE(ownerMismatch(), QString());

            fixture->key(press.key, press.modifiers);
            const bool back = name == "Escape" || name == "Backspace" || name == "Return" || name == "keypad Enter";
            QVERIFY2(swipe->property("currentIndex").toInt() == (back ? 0 : 1), name);
            QVERIFY2(field->property("text").toString().isEmpty(), name);
            QCOMPARE(fixture->depth(), 1);
            QVERIFY2(!fixture->window->property("isToolTipsOpened").toBool(), name);
            QCOMPARE(ownerMismatch(), QString());
            if (!back)
                fixture->key(Qt::Key_Escape, Qt::NoModifier);
            QTRY_COMPARE(swipe->property("currentIndex").toInt(), 0);
            QTRY_VERIFY2(field->hasActiveFocus(), name);
            QVERIFY(!objectOf(keyOwner()->property("top")));
        }
        // The service menu (five taps on the logo) over the panel: it takes
        // the keys; Escape closes it and gives them back to the panel.
        QVERIFY(atRest(domain));
        fixture->touch(itemNamed(auth, QStringLiteral("languageRow")));
        QTRY_COMPARE(swipe->property("currentIndex").toInt(), 1);
        QVERIFY(atRest(panel));
        QObject *menu = fixture->object("main.secret_menu");
        for (int tap = 0; tap < 5; ++tap)
            fixture->touch(itemNamed(auth, QStringLiteral("productLogoTaps")));
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(objectOf(keyOwner()->property("top")), menu);
        QCOMPARE(stacked(), (QList<QObject *>{panel, menu}));
        QCOMPARE(ownerMismatch(), QString());
        fixture->key(Qt::Key_Escape, Qt::NoModifier);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(objectOf(keyOwner()->property("top")), panel);
        QTRY_COMPARE(ownerMismatch(), QString());
        QCOMPARE(swipe->property("currentIndex").toInt(), 1);
        fixture->key(Qt::Key_Escape, Qt::NoModifier);
        QTRY_COMPARE(swipe->property("currentIndex").toInt(), 0);

        // The field types again.
        QTRY_VERIFY(field->hasActiveFocus());
        fixture->key(Qt::Key_D, Qt::NoModifier);
        QCOMPARE(field->property("text").toString(), QStringLiteral("d"));
    }

private:
    // A singleton of the window's engine, by name (made anew with each fixture).
    QObject *singleton(const char *name)
    {
        auto &reader = singletonReaders[QByteArray(name)];
        if (!reader) {
            QQmlComponent component(&fixture->engine);
            component.setData("import QtQml\nimport kv4App\nQtObject { readonly property QtObject it: "
                                  + QByteArray(name) + " }",
                              {});
            reader.reset(component.create());
        }
        return reader ? reader->property("it").value<QObject *>() : nullptr;
    }

    // The key owner of the window's engine.
    QObject *keyOwner()
    {
        if (!ownerReader) {
            QQmlComponent reader(&fixture->engine);
            reader.setData("import QtQml\nimport kv4App\nQtObject { readonly property QtObject owner: KeyOwner }", {});
            ownerReader.reset(reader.create());
        }
        return ownerReader ? ownerReader->property("owner").value<QObject *>() : nullptr;
    }

    static QObject *objectOf(const QVariant &value)
    {
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            return value.value<QJSValue>().toQObject();
        return value.value<QObject *>();
    }

    // The surfaces on the key owner's stack, bottom first.
    QList<QObject *> stacked()
    {
        QVariant result;
        QMetaObject::invokeMethod(keyOwner(), "surfaces", Q_RETURN_ARG(QVariant, result));
        const QJSValue list = result.value<QJSValue>();
        QList<QObject *> surfaces;
        for (int i = 0, n = list.property(QStringLiteral("length")).toInt(); i < n; ++i)
            surfaces << list.property(quint32(i)).toQObject();
        return surfaces;
    }

    static bool isWithin(const QQuickItem *item, const QQuickItem *ancestor)
    {
        for (; item; item = item->parentItem())
            if (item == ancestor)
                return true;
        return false;
    }

    // The item a popup draws in.
    static QQuickItem *popupItem(QObject *popup)
    {
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        return content ? content->parentItem() : nullptr;
    }

    // What breaks the one owner of the keys now, empty when nothing: every
    // popup shown is on the key owner's stack, or a hint that takes no key
    // (the help and key hints), or a list that a control of a stacked popup
    // opened (a combo box's); the active focus is the top's receiver or a
    // field or list on the top surface.
    QString ownerMismatch()
    {
        const QList<QObject *> surfaces = stacked();
        for (QObject *object : fixture->window->findChildren<QObject *>()) {
            if (!object->inherits("QQuickPopup") || !object->property("visible").toBool())
                continue;
            const QByteArray type = object->metaObject()->className();
            if (type.startsWith("HelpPopup") || type.startsWith("KVToolTip") || surfaces.contains(object))
                continue;
            const auto *parent = object->property("parent").value<QQuickItem *>();
            const bool ofStacked = std::any_of(surfaces.cbegin(), surfaces.cend(), [&](QObject *surface) {
                return surface->inherits("QQuickPopup") && isWithin(parent, popupItem(surface));
            });
            if (!ofStacked)
                return QStringLiteral("shown, not on the key owner's stack: %1 %2").arg(QLatin1String(type), object->objectName());
        }
        QObject *owner = keyOwner();
        QObject *top = objectOf(owner->property("top"));
        if (top && top->inherits("QQuickPopup") && !top->property("visible").toBool())
            return QStringLiteral("the top of the stack is hidden: %1").arg(top->objectName());
        QQuickItem *focus = fixture->window->activeFocusItem();
        auto *receiver = owner->property("receiver").value<QQuickItem *>();
        if (focus == receiver)
            return {};
        QQuickItem *topItem = top ? (top->inherits("QQuickPopup") ? popupItem(top) : qobject_cast<QQuickItem *>(top)) : nullptr;
        if (focus && topItem && isWithin(focus, topItem))
            return {};
        return QStringLiteral("the keys are with %1, not with the top %2")
            .arg(focus ? focus->objectName() + QLatin1Char(' ') + QLatin1String(focus->metaObject()->className()) : QStringLiteral("nothing"),
                 top ? top->objectName() : QStringLiteral("(pages)"));
    }

    QmlAppCore &shell() { return *fixture->shell.core; }

    static bool isTableRow()
    {
        const QByteArrayView test = QTest::currentTestFunction();
        return test == QByteArrayView("keysReachOnlyTheTop") || test == QByteArrayView("everySurfaceHasAWayOn");
    }

    // The shift open, every surface closed by the lock, and the board on top
    // again with no card chosen.
    bool backToTheBoard()
    {
        shell().qmlEnv()->setIsGeneralShiftOpened(true);
        // What the lock icon does; a modal surface left open keeps a touch off it.
        if (!QMetaObject::invokeMethod(fixture->window, "lock", Q_ARG(bool, false)))
            return false;
        if (!fixture->settledOnLockPage())
            return false;
        if (!QTest::qWaitFor([&] { return openSurfaces().isEmpty(); })) {
            for (QObject *open : openSurfaces())
                qWarning() << "still open:" << open;
            return false;
        }
        QMetaObject::invokeMethod(fixture->object("main.block_page"), "userSigned");
        // The last row's move of an order has ended: the next row's is a press
        // of its own, of an order no move holds.
        return fixture->settledOn("main.orders_page") && fixture->drawn()
               && fixture->object("main.orders_page")->property("selectedIndex").toInt() == -1
               && QTest::qWaitFor([&] { return fixture->shell.actionsEnded(); }, 20000);
    }

    QObject *headerMenu() const
    {
        return fixture->object("main.header")->findChild<QObject *>(QStringLiteral("headerMenu"));
    }

    QString toolBarTab() const
    {
        return fixture->object("main.header")->property("toolBar").value<QObject *>()->property("currentIndex").toString();
    }

    QList<QObject *> shiftNotices() const
    {
        QList<QObject *> found;
        for (QObject *object : fixture->window->findChildren<QObject *>())
            if (QByteArray(object->metaObject()->className()).startsWith("GeneralShiftClosedDialog")
                && object->property("visible").toBool())
                found << object;
        return found;
    }

    // The popups and dialogs now shown, wherever they hang.
    QList<QObject *> openSurfaces() const
    {
        QList<QObject *> found;
        for (QObject *object : fixture->window->findChildren<QObject *>()) {
            const QByteArray type = object->metaObject()->className();
            if (object->inherits("QQuickPopup") && !type.startsWith("HelpPopup") && object->property("visible").toBool())
                found << object;
        }
        return found;
    }

    bool isReceiverOf(QObject *popup) const
    {
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *focus = fixture->window->activeFocusItem();
        for (QQuickItem *item = focus; item; item = item->parentItem())
            if (item == content)
                return true;
        return false;
    }

    // Opens `surface` over the board the way the operator does; the object
    // that is then on top (a popup or a page).
    QObject *open(const QString &surface)
    {
        if (surface == QLatin1String("board"))
            return fixture->top();
        if (surface == QLatin1String("menu")) {
            fixture->key(Qt::Key_Asterisk);
            return QTest::qWaitFor([&] { return headerMenu()->property("opened").toBool(); }) ? headerMenu() : nullptr;
        }
        QObject *support = fixture->object("main.support_dialog");
        if (surface == QLatin1String("support") || surface == QLatin1String("removal")) {
            fixture->key(Qt::Key_Asterisk);
            fixture->key(Qt::Key_Slash);
            fixture->key(Qt::Key_Enter);
            if (!QTest::qWaitFor([&] { return support->property("opened").toBool(); }))
                return nullptr;
            if (surface == QLatin1String("support"))
                return support;
            QObject *answer = support->findChild<QObject *>(QStringLiteral("supportAnswerDialog"));
            fixture->touch(itemNamed(support->property("contentItem").value<QObject *>(), QStringLiteral("supportRemoveAll")));
            return QTest::qWaitFor([&] { return answer->property("opened").toBool(); }) ? answer : nullptr;
        }
        if (surface == QLatin1String("error")) {
            // A report of its own each time: an answered report stays away while it keeps coming.
            const QString title = QStringLiteral("Сбой %1").arg(++reports);
            Q_EMIT shell().error(title, QStringLiteral("Заказ не найден"));
            if (!QTest::qWaitFor([&] { return fixture->statusDialogs(title).size() == 1; }))
                return nullptr;
            QObject *dialog = fixture->statusDialogs(title).first();
            return QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }) ? dialog : nullptr;
        }
        if (surface == QLatin1String("shift")) {
            shell().qmlEnv()->setIsGeneralShiftOpened(false);
            if (!QTest::qWaitFor([&] { return shiftNotices().size() == 1; }))
                return nullptr;
            QObject *notice = shiftNotices().first();
            return QTest::qWaitFor([&] { return notice->property("opened").toBool(); }) ? notice : nullptr;
        }
        if (surface == QLatin1String("connection")) {
            QObject *popup = fixture->object("main.header")->property("popupConnect").value<QObject *>();
            fixture->touch(itemNamed(fixture->object("main.header"), QStringLiteral("statusConnect")));
            return QTest::qWaitFor([&] { return popup->property("opened").toBool(); }) ? popup : nullptr;
        }
        if (surface == QLatin1String("lock")) {
            fixture->key(Qt::Key_0);
            return fixture->settledOnLockPage() ? fixture->top() : nullptr;
        }
        if (surface == QLatin1String("settings")) {
            fixture->key(Qt::Key_Asterisk);
            fixture->key(Qt::Key_Slash);
            fixture->key(Qt::Key_Slash);
            fixture->key(Qt::Key_Enter);
            return fixture->settledOn("main.settings_page") && fixture->drawn() ? fixture->top() : nullptr;
        }
        return nullptr;
    }

    // The surface's own work for a key marked "acts".
    void checkWork(const QString &surface, int key)
    {
        if (surface == QLatin1String("lock"))
            return;
        if (surface == QLatin1String("menu")) {
            QCOMPARE(headerMenu()->property("selected").toInt(), 0);
            return;
        }
        QObject *settings = fixture->object("main.settings_page");
        if (key == Qt::Key_Asterisk) {
            QTRY_VERIFY(headerMenu()->property("opened").toBool());
            return;
        }
        QCOMPARE(fixture->top(), settings);
        QObject *panel = settings->findChild<QObject *>(QStringLiteral("settings.panel"));
        if (key == Qt::Key_2 || key == Qt::Key_8)
            QVERIFY(panel->property("item").value<QObject *>());
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<WindowFixture> fixture;
    // Reads the key owner of the fixture's engine; made anew with each fixture.
    std::unique_ptr<QObject> ownerReader;
    std::map<QByteArray, std::unique_ptr<QObject>> singletonReaders;
    QStringList orders;
    int reports = 0;
};

KV_TEST_MAIN(TestKeyOwner)

#include "tst_keyowner.moc"
