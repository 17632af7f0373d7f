// The keyboard receiver alone in a window: which key raises which signal on
// the numeric keypad and on the main keyboard, and the Backspace hold that
// switches the hint mode, driven with real key events (auto-repeat included).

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

    // Each letter is one Backspace event: P press, R auto-repeated press,
    // r auto-repeated release (which counts for nothing), U release.
    void backspaceHoldCycle_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("count");

        QTest::newRow("short press") << "PU" << QStringList{"close"} << 0;
        QTest::newRow("hold switches on") << "PRrRU" << QStringList{"close", "on"} << 2;
        QTest::newRow("still down counts 1") << "PRR" << QStringList{"close", "on"} << 1;
        QTest::newRow("second hold switches off") << "PRUPRRU" << QStringList{"close", "on", "close", "off", "off"}
                                                  << 0;
        QTest::newRow("short press while on") << "PRUPU" << QStringList{"close", "on", "close"} << 0;
        QTest::newRow("hold after a short press while on")
            << "PRUPUPRU" << QStringList{"close", "on", "close", "close", "on"} << 2;
        QTest::newRow("third hold switches on again")
            << "PRUPRUPRU" << QStringList{"close", "on", "close", "off", "close", "on"} << 2;
        QTest::newRow("lone repeat release") << "rU" << QStringList{} << 0;
    }

    void backspaceHoldCycle()
    {
        QFETCH(QString, events);
        QFETCH(QStringList, expected);
        QFETCH(int, count);
        for (const QChar event : events) {
            switch (event.toLatin1()) {
            case 'P': send(QEvent::KeyPress, Qt::Key_Backspace, false); break;
            case 'R': send(QEvent::KeyPress, Qt::Key_Backspace, true); break;
            case 'r': send(QEvent::KeyRelease, Qt::Key_Backspace, true); break;
            case 'U': send(QEvent::KeyRelease, Qt::Key_Backspace, false); break;
            }
        }
        QCOMPARE(log->names, expected);
        QCOMPARE(keys->property("backSpaceCount").toInt(), count);
    }

    // Other keys' releases leave the hold alone; the window may reset it.
    void otherReleasesKeepTheCount()
    {
        send(QEvent::KeyPress, Qt::Key_Backspace, false);
        send(QEvent::KeyPress, Qt::Key_Backspace, true);
        send(QEvent::KeyRelease, Qt::Key_5, false);
        QCOMPARE(keys->property("backSpaceCount").toInt(), 1);
        keys->setProperty("backSpaceCount", 0);
        send(QEvent::KeyRelease, Qt::Key_Backspace, false);
        QCOMPARE(keys->property("backSpaceCount").toInt(), 0);
        send(QEvent::KeyPress, Qt::Key_Backspace, true);
        QCOMPARE(log->names, QStringList({"close", "on", "on"}));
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

QTEST_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
