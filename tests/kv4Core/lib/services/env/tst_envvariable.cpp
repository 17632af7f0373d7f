#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "services/env/constenvvariable.h"
#include "services/env/envvariable.h"
#include "services/env/lockenvvariable.h"
#include "services/env/logconfig.h"
#include "services/env/pointterminalconfig.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace {

// Another value of the property's type, or an invalid variant for a type the
// table does not know (which fails the test, so a new kind of field is seen).
QVariant otherValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int: return value.toInt() + 1;
    case QMetaType::LongLong: return value.toLongLong() + 1;
    case QMetaType::Double: return value.toDouble() + 0.5;
    case QMetaType::Bool: return !value.toBool();
    case QMetaType::QString: return value.toString() + QLatin1Char('x');
    default: return {};
    }
}

// For each property of the entity, its uuid and its creation time: a variable holding `base`
// announces a value that differs only there, with the same update time.
template <typename Entity>
void eachFieldIsAChange(const Entity &base)
{
    const QMetaObject &meta = Entity::staticMetaObject;
    QStringList fields;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (QLatin1String(property.name()) == QLatin1String("updated_at"))
            continue;
        Entity incoming = base;
        const QVariant other = otherValue(property.readOnGadget(&base));
        QVERIFY2(other.isValid(), property.name());
        QVERIFY(property.writeOnGadget(&incoming, other));
        fields << QLatin1String(property.name());
        EnvVariable<Entity> variable(base);
        QSignalSpy spy(&variable, &PrivateEnvVariable::changed);
        variable.set(incoming);
        QVERIFY2(spy.count() == 1, property.name());
        QCOMPARE(variable.get().updatedAtValue(), base.updatedAtValue());
    }
    QVERIFY(fields.contains(QStringLiteral("closed_at")));
    // The base's uuid and creation time, where the entity does not declare its own.
    const std::function<void(Entity &)> baseChanges[] = {
        [](Entity &e) { e.setUuid(e.uuidValue() + QLatin1Char('x')); },
        [](Entity &e) { e.setCreatedAt(e.createdAtValue() + 1); },
    };
    for (const auto &change : baseChanges) {
        Entity incoming = base;
        change(incoming);
        EnvVariable<Entity> variable(base);
        QSignalSpy spy(&variable, &PrivateEnvVariable::changed);
        variable.set(incoming);
        variable.set(incoming);
        QCOMPARE(spy.count(), 1);
    }
}

} // namespace

class TestEnvVariable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalsOnlyOnARealChange()
    {
        EnvVariable<bool> flag;
        QCOMPARE(flag.get(), false);
        QSignalSpy spy(&flag, &PrivateEnvVariable::changed);
        flag.set(false);
        QCOMPARE(spy.count(), 0);
        flag.set(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(flag.get(), true);

        EnvVariable<QString> text(QStringLiteral(""));
        QSignalSpy textSpy(&text, &PrivateEnvVariable::changed);
        text.set(QString());
        QCOMPARE(textSpy.count(), 0);

        EnvVariable<qlonglong> number(5);
        QSignalSpy numberSpy(&number, &PrivateEnvVariable::changed);
        number.set(5);
        number.set(6);
        QCOMPARE(numberSpy.count(), 1);
    }

    // Records compare by their JSON form; a field outside it does not count.
    void recordsCompareByJson()
    {
        EnvVariable<LogConfig> log;
        QSignalSpy spy(&log, &PrivateEnvVariable::changed);
        log.set(LogConfig());
        QCOMPARE(spy.count(), 0);
        LogConfig other;
        other.push_lvl = 0;
        log.set(other);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(log.get().push_lvl, 0);

        // Two entries with one id collapse into one JSON member: the second one's
        // change of the first entry is not a change.
        PointTerminalConfig twoSameId;
        twoSameId.terminals = {{7, QStringLiteral("a"), QStringLiteral("first")},
                               {7, QStringLiteral("b"), QStringLiteral("last")}};
        EnvVariable<PointTerminalConfig> terminals;
        terminals.set(twoSameId);
        QSignalSpy terminalSpy(&terminals, &PrivateEnvVariable::changed);
        PointTerminalConfig firstChanged = twoSameId;
        firstChanged.terminals[0].name = QStringLiteral("renamed");
        terminals.set(firstChanged);
        QCOMPARE(terminalSpy.count(), 0);
        QCOMPARE(terminals.get().terminals.at(0).name, QStringLiteral("first"));
    }

    // Entities held by the environment change when anything of them changes,
    // not only their update time, which counts whole seconds: a shift opened
    // and closed in one second is closed, an order deleted in the second of its
    // last change is deleted. The same value again is no change.
    void entitiesCompareEveryField()
    {
        Shift shift;
        shift.setUuid(QStringLiteral("g-1"));
        shift.type = QStringLiteral("general");
        shift.created_at = 1700000000;
        shift.updated_at = 1700000000;
        eachFieldIsAChange(shift);

        Order order;
        order.setUuid(QStringLiteral("o-1"));
        order.setUpdatedAt(1700000000);
        eachFieldIsAChange(order);

        EnvVariable<Shift> general(shift);
        QSignalSpy same(&general, &PrivateEnvVariable::changed);
        general.set(shift);
        QCOMPARE(same.count(), 0);
        Shift closed = shift;
        closed.closed_at = shift.updated_at;
        general.set(closed);
        QCOMPARE(same.count(), 1);
        QVERIFY(!general.get().isOpen());
    }

    void usersCompareEveryField_data()
    {
        QTest::addColumn<std::function<void(User &)>>("change");
        QTest::newRow("id") << std::function<void(User &)>([](User &u) { ++u.id; });
        QTest::newRow("firstname") << std::function<void(User &)>([](User &u) { u.firstname += 'x'; });
        QTest::newRow("lastname") << std::function<void(User &)>([](User &u) { u.lastname += 'x'; });
        QTest::newRow("patronymic") << std::function<void(User &)>([](User &u) { u.patronymic += 'x'; });
        QTest::newRow("pin") << std::function<void(User &)>([](User &u) { u.pin += 'x'; });
        QTest::newRow("role") << std::function<void(User &)>([](User &u) { u.role_description += 'x'; });
        QTest::newRow("access") << std::function<void(User &)>([](User &u) { u.access += 'x'; });
        QTest::newRow("email") << std::function<void(User &)>([](User &u) { u.email += 'x'; });
        QTest::newRow("phone") << std::function<void(User &)>([](User &u) { u.phone_number += 'x'; });
        QTest::newRow("inn") << std::function<void(User &)>([](User &u) { u.inn += 'x'; });
        QTest::newRow("tip code") << std::function<void(User &)>([](User &u) { u.tip_code += 'x'; });
        QTest::newRow("deactivated") << std::function<void(User &)>([](User &u) { u.is_active = false; });
        QTest::newRow("created") << std::function<void(User &)>([](User &u) { ++u.created_at; });
        QTest::newRow("updated") << std::function<void(User &)>([](User &u) { ++u.updated_at; });
        QTest::newRow("deleted") << std::function<void(User &)>([](User &u) { u.deleted_at = u.updated_at; });
    }
    void usersCompareEveryField()
    {
        QFETCH(std::function<void(User &)>, change);
        User user;
        user.id = 12;
        user.firstname = QStringLiteral("Анна");
        user.access = QStringLiteral("[\"close_shift\"]");
        user.updated_at = 1700000000;
        EnvVariable<User> current(user);
        QSignalSpy spy(&current, &PrivateEnvVariable::changed);
        current.set(user);
        QCOMPARE(spy.count(), 0);
        User incoming = user;
        change(incoming);
        current.set(incoming);
        QCOMPARE(spy.count(), 1);
        QVERIFY(current.get() == incoming);
    }

    void lockedVariableIgnoresWrites()
    {
        LockEnvVariable domain;
        QSignalSpy spy(&domain, &PrivateEnvVariable::changed);
        domain.set(QStringLiteral("a"));
        domain.set(QStringLiteral("a"));
        QCOMPARE(spy.count(), 2);
        domain.lock();
        QVERIFY(domain.isLocked());
        domain.set(QStringLiteral("b"));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(domain.get(), QStringLiteral("a"));

        const ConstEnvVariable fixed(QStringLiteral("stable"));
        QCOMPARE(fixed.get(), QStringLiteral("stable"));
    }

    void subscriptionRunsInsideTheWrite()
    {
        EnvVariable<int> value;
        int seen = -1;
        value.subscribe([&] { seen = value.get(); });
        value.set(3);
        QCOMPARE(seen, 3);
    }

    // A write from a pool thread is stored at once, so the next reader
    // anywhere sees it; the signal and the subscriptions run on the variable's
    // thread, once for the writes made before they ran. A locked text is still
    // posted in order with its writes.
    void poolWritesAreStoredAtOnceAndAnnouncedOnTheOwnerThread()
    {
        EnvVariable<int> value;
        LockEnvVariable host;
        QThread *subscriptionThread = nullptr;
        QList<int> seen;
        value.subscribe([&] {
            subscriptionThread = QThread::currentThread();
            seen << value.get();
        });
        QtConcurrent::run([&] {
            for (int i = 1; i <= 50; ++i) {
                value.set(i);
                if (value.get() != i)
                    return;
            }
            host.set(QStringLiteral("h"));
            host.lock();
            host.set(QStringLiteral("other"));
        }).waitForFinished();
        QCOMPARE(value.get(), 50);
        QVERIFY(seen.isEmpty());
        QTRY_COMPARE(seen, QList<int>{50});
        QCOMPARE(subscriptionThread, QThread::currentThread());
        QTRY_VERIFY(host.isLocked());
        QCOMPARE(host.get(), QStringLiteral("h"));
    }

    // A conditional write stores only when no change came between: the
    // version read with the value decides.
    void setIfUnchangedSince()
    {
        EnvVariable<int> value(1);
        const auto [held, version] = value.versioned();
        QCOMPARE(held, 1);
        QVERIFY(value.setIfUnchangedSince(version, 2));
        QCOMPARE(value.get(), 2);
        QVERIFY(!value.setIfUnchangedSince(version, 3));
        QCOMPARE(value.get(), 2);
        // A write of the held value is no change.
        const quint64 now = value.versioned().second;
        value.set(2);
        QVERIFY(value.setIfUnchangedSince(now, 4));
        QCOMPARE(value.get(), 4);
    }

    // Readers on pool threads copy the value while the owner writes it.
    void concurrentReadersSeeWholeValues()
    {
        EnvVariable<QString> text(QStringLiteral("a"));
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        auto reader = QtConcurrent::run([&] {
            while (!stop) {
                const QString copy = text.get();
                if (copy != QLatin1String("a") && copy != QString(1000, QLatin1Char('b')))
                    ++torn;
            }
        });
        for (int i = 0; i < 2000; ++i)
            text.set(i % 2 ? QString(1000, QLatin1Char('b')) : QStringLiteral("a"));
        stop = true;
        reader.waitForFinished();
        QCOMPARE(torn.load(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestEnvVariable)
#include "tst_envvariable.moc"
