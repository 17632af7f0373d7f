// The keyboard receiver alone in a window: which key raises which signal on
// the numeric keypad and on the main keyboard, and the Backspace hold that
// switches the hint mode, driven with real key events (auto-repeat included).

#include "testcaseregistry.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// Writes down, in order, which signal of the receiver came.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    QStringList names;

    void listen(QObject *keys)
    {
        const QList<std::pair<const char *, const char *>> signalSlots = {
            {SIGNAL(keyPlusPressed()), SLOT(plus())},
            {SIGNAL(keyMinusPressed()), SLOT(minus())},
            {SIGNAL(keyZeroPressed()), SLOT(zero())},
            {SIGNAL(keyAsteriskPressed()), SLOT(asterisk())},
            {SIGNAL(keyCommaPressed()), SLOT(comma())},
            {SIGNAL(keySlashPressed()), SLOT(slash())},
            {SIGNAL(keyEnterPressed()), SLOT(enter())},
            {SIGNAL(numpadNumberKeyPressed(int)), SLOT(number(int))},
            {SIGNAL(backSpaceToClosePressed()), SLOT(close())},
            {SIGNAL(backSpacePressed()), SLOT(hintsOn())},
            {SIGNAL(backSpaceReleased()), SLOT(hintsOff())},
        };
        for (const auto &[signal, slot] : signalSlots)
            QVERIFY(connect(keys, signal, this, slot));
    }

public Q_SLOTS:
    void plus() { names << QStringLiteral("plus"); }
    void minus() { names << QStringLiteral("minus"); }
    void zero() { names << QStringLiteral("zero"); }
    void asterisk() { names << QStringLiteral("asterisk"); }
    void comma() { names << QStringLiteral("comma"); }
    void slash() { names << QStringLiteral("slash"); }
    void enter() { names << QStringLiteral("enter"); }
    void number(int n) { names << QStringLiteral("number%1").arg(n); }
    void close() { names << QStringLiteral("close"); }
    void hintsOn() { names << QStringLiteral("on"); }
    void hintsOff() { names << QStringLiteral("off"); }
};

} // namespace

class TestHotKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import kv4App\nHotKeys {}\n", QUrl(QStringLiteral("qrc:/hotkeysprobe.qml")));
        keys.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(keys, qPrintable(component.errorString()));
        window = std::make_unique<QQuickWindow>();
        keys->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        keys->forceActiveFocus();
        QVERIFY(keys->hasActiveFocus());
        log = std::make_unique<SignalLog>();
        log->listen(keys.get());
    }

    void cleanup()
    {
        log.reset();
        keys.reset();
        window.reset();
        engine.reset();
    }

    void keysRaiseTheirSignals_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("extraModifiers");
        QTest::addColumn<QString>("expected");

        const int none = Qt::NoModifier;
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << true << none << "plus";
        QTest::newRow("main plus") << int(Qt::Key_Plus) << false << none << "plus";
        QTest::newRow("main equal") << int(Qt::Key_Equal) << false << none << "plus";
        QTest::newRow("keypad equal") << int(Qt::Key_Equal) << true << none << "";
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << true << none << "minus";
        QTest::newRow("main minus") << int(Qt::Key_Minus) << false << none << "minus";
        QTest::newRow("keypad 0") << int(Qt::Key_0) << true << none << "zero";
        QTest::newRow("main 0") << int(Qt::Key_0) << false << none << "zero";
        QTest::newRow("keypad slash") << int(Qt::Key_Slash) << true << none << "slash";
        QTest::newRow("main slash") << int(Qt::Key_Slash) << false << none << "slash";
        QTest::newRow("keypad asterisk") << int(Qt::Key_Asterisk) << true << none << "asterisk";
        QTest::newRow("shifted asterisk") << int(Qt::Key_Asterisk) << false << int(Qt::ShiftModifier) << "asterisk";
        QTest::newRow("keypad 1") << int(Qt::Key_1) << true << none << "number1";
        QTest::newRow("keypad 5") << int(Qt::Key_5) << true << none << "number5";
        QTest::newRow("main 5") << int(Qt::Key_5) << false << none << "number5";
        QTest::newRow("main 9 with control") << int(Qt::Key_9) << false << int(Qt::ControlModifier) << "number9";
        QTest::newRow("keypad period") << int(Qt::Key_Period) << true << none << "comma";
        QTest::newRow("keypad comma") << int(Qt::Key_Comma) << true << none << "";
        QTest::newRow("main comma") << int(Qt::Key_Comma) << false << none << "comma";
        QTest::newRow("main period") << int(Qt::Key_Period) << false << none << "comma";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << true << none << "enter";
        QTest::newRow("main enter") << int(Qt::Key_Enter) << false << none << "enter";
        QTest::newRow("main return") << int(Qt::Key_Return) << false << none << "enter";
        QTest::newRow("keypad return") << int(Qt::Key_Return) << true << none << "";
        QTest::newRow("keypad backspace") << int(Qt::Key_Backspace) << true << none << "";
        QTest::newRow("letter") << int(Qt::Key_A) << false << none << "";
    }

    void keysRaiseTheirSignals()
    {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(int, extraModifiers);
        QFETCH(QString, expected);
        const Qt::KeyboardModifiers modifiers =
            Qt::KeyboardModifiers(extraModifiers) | (keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
        QCOMPARE(log->names, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // A held key other than Backspace raises its signal with every repeat.
    void repeatedKeysRepeatTheirSignal()
    {
        send(QEvent::KeyPress, Qt::Key_Plus, false, Qt::KeypadModifier);
        send(QEvent::KeyPress, Qt::Key_Plus, true, Qt::KeypadModifier);
        send(QEvent::KeyPress, Qt::Key_Plus, true, Qt::KeypadModifier);
        send(QEvent::KeyRelease, Qt::Key_Plus, false, Qt::KeypadModifier);
        QCOMPARE(log->names, QStringList({"plus", "plus", "plus"}));
    }

    // Enter moves an order on, so a held Enter counts once: its repeats
    // would otherwise package and then give the order in one press.
    void heldEnterCountsOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("main enter") << int(Qt::Key_Enter) << int(Qt::NoModifier);
        QTest::newRow("main return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    }

    void heldEnterCountsOnce()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto k = Qt::Key(key);
        const auto m = Qt::KeyboardModifiers(modifiers);
        send(QEvent::KeyPress, k, false, m);
        send(QEvent::KeyPress, k, true, m);
        send(QEvent::KeyPress, k, true, m);
        send(QEvent::KeyRelease, k, false, m);
        send(QEvent::KeyPress, k, false, m);
        QCOMPARE(log->names, QStringList({"enter", "enter"}));
    }

    // Each letter is one step of Backspace strokes: P press, R auto-repeated
    // press, r auto-repeated release, U release (the platform's repeats may
    // also come as U P pairs it did not mark), H held until the hold switches
    // the hint mode, W the stroke let go and over.
    void backspaceHoldCycle_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("hintsOn");

        QTest::newRow("short press") << "PUW" << QStringList{"close"} << false;
        QTest::newRow("short press with marked repeats") << "PRrRUW" << QStringList{"close"} << false;
        QTest::newRow("hold switches on") << "PHUW" << QStringList{"close", "on"} << true;
        QTest::newRow("hold with marked repeats") << "PRrRrHRrRUW" << QStringList{"close", "on"} << true;
        QTest::newRow("hold with unmarked repeats") << "PUPUPHUPUPUW" << QStringList{"close", "on"} << true;
        QTest::newRow("second hold switches off") << "PHUWPHUW" << QStringList{"close", "on", "close", "off"} << false;
        QTest::newRow("short press while on keeps the turn")
            << "PHUWPUWPHUW" << QStringList{"close", "on", "close", "close", "off"} << false;
        QTest::newRow("third hold switches on again")
            << "PHUWPUPHUWPHUW" << QStringList{"close", "on", "close", "off", "close", "on"} << true;
        QTest::newRow("repeats without a stroke") << "RrRUW" << QStringList{} << false;
    }

    void backspaceHoldCycle()
    {
        QFETCH(QString, events);
        QFETCH(QStringList, expected);
        QFETCH(bool, hintsOn);
        for (const QChar event : events)
            backspace(event.toLatin1());
        QCOMPARE(log->names, expected);
        QCOMPARE(keys->property("hintsOn").toBool(), hintsOn);
    }

    // 20 holds in a row, each with the platform's repeats as it may send them
    // (marked, unmarked, none), switch the hint mode 20 times; each also
    // starts with one short Backspace, and nothing else comes. (A shorter
    // hold time keeps this quick; the window's own runs in its test.)
    void twentyHoldsSwitchTwentyTimes()
    {
        keys->setProperty("holdTime", 150);
        const QStringList strokes{"PHUW", "PRrRHrRUW", "PUPUPHUPUW"};
        QStringList expected;
        for (int hold = 0; hold < 20; ++hold) {
            for (const QChar event : strokes.at(hold % strokes.size()))
                backspace(event.toLatin1());
            expected << "close" << (hold % 2 == 0 ? "on" : "off");
            QCOMPARE(keys->property("hintsOn").toBool(), hold % 2 == 0);
        }
        QCOMPARE(log->names, expected);
    }

    // A field's edit stroke (one that starts on text) neither closes nor
    // switches, however long it is held, and the field keeps it.
    void editStrokeSwitchesNothing()
    {
        bool fieldTakes = false;
        QMetaObject::invokeMethod(keys.get(), "backSpaceDown", Q_RETURN_ARG(bool, fieldTakes), Q_ARG(bool, false),
                                  Q_ARG(bool, true));
        QVERIFY(!fieldTakes);
        QTest::qWait(keys->property("holdTime").toInt() * 2);
        QMetaObject::invokeMethod(keys.get(), "backSpaceUp", Q_ARG(bool, false));
        QTRY_VERIFY(!keys->property("backSpaceHeld").toBool());
        QVERIFY(log->names.isEmpty());
        QVERIFY(!keys->property("hintsOn").toBool());
    }

    // A receiver that loses the keys mid-stroke ends the stroke: the next
    // press once it has them back is a new short Backspace.
    void losingTheKeysEndsTheStroke()
    {
        send(QEvent::KeyPress, Qt::Key_Backspace, false);
        auto *other = new QQuickItem(window->contentItem());
        other->forceActiveFocus();
        QVERIFY(!keys->property("backSpaceHeld").toBool());
        keys->forceActiveFocus();
        backspace('P');
        backspace('U');
        backspace('W');
        QCOMPARE(log->names, QStringList({"close", "close"}));
    }

    // The window may end the hint mode itself; the next hold switches it on.
    void theWindowMayEndTheMode()
    {
        for (const QChar event : QStringLiteral("PHUW"))
            backspace(event.toLatin1());
        QVERIFY(keys->property("hintsOn").toBool());
        keys->setProperty("hintsOn", false);
        for (const QChar event : QStringLiteral("PHUW"))
            backspace(event.toLatin1());
        QCOMPARE(log->names, QStringList({"close", "on", "close", "on"}));
    }

    // Without the active focus the receiver hears nothing.
    void silentWithoutFocus()
    {
        auto *other = new QQuickItem(window->contentItem());
        other->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_5, Qt::KeypadModifier);
        QVERIFY(log->names.isEmpty());
        keys->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_5, Qt::KeypadModifier);
        QCOMPARE(log->names, QStringList{"number5"});
    }

private:
    void backspace(char step)
    {
        switch (step) {
        case 'P': send(QEvent::KeyPress, Qt::Key_Backspace, false); break;
        case 'R': send(QEvent::KeyPress, Qt::Key_Backspace, true); break;
        case 'r': send(QEvent::KeyRelease, Qt::Key_Backspace, true); break;
        case 'U': send(QEvent::KeyRelease, Qt::Key_Backspace, false); break;
        case 'H': {
            // The key stays down with no event at all until the hold time
            // has passed and the mode has switched.
            const qsizetype switches = log->names.count("on") + log->names.count("off");
            QVERIFY(QTest::qWaitFor([&] {
                return log->names.count("on") + log->names.count("off") > switches;
            }, 5000));
            break;
        }
        case 'W': QVERIFY(QTest::qWaitFor([&] { return !keys->property("backSpaceHeld").toBool(); })); break;
        }
    }

    void send(QEvent::Type type, Qt::Key key, bool autoRepeat, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(window.get(), &event);
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> keys;
    std::unique_ptr<SignalLog> log;
};

KV_TEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
