/*
 * Pins down what the base class of the entity models promises: slots that can be called by name,
 * and one log format for failures. The declarations are read from the base's own meta-object,
 * while calls and logging go through a small subclass that records its arguments. Names and
 * signatures are compared as text, so renaming a slot or changing its arguments in the base fails
 * here even if everything still compiles.
 */
#include "logcapture.h"
#include "models/entitymodel.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QMetaMethod>
#include <QTest>

namespace {

// A model of one table, as the per-table models are written: it records how
// its slots were called and fails its load on request.
class MenuCategoriesModel : public EntityModel
{
    Q_OBJECT
public:
    using EntityModel::EntityModel;

    int rowCount(const QModelIndex & = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    // One entry per slot call, in call order, with the argument that actually arrived.
    QStringList calls;
    // Affects update() only; the purge always succeeds.
    bool failLoad = false;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override
    {
        // isNull() tells an omitted uuid from an empty one: the default is recorded as "null",
        // whereas an empty but non-null string would give "update()".
        calls << QStringLiteral("update(%1)").arg(uuid.isNull() ? QStringLiteral("null") : uuid);
        if (failLoad)
            logFailure("MenuCategoriesModel::update::<lambda_2>::operator ()", "load",
                       TextException(QStringLiteral("нет \"базы\""), QStringLiteral("locked")));
        // Returned after a logged failure too, so the caller gets a finished future and learns of
        // the error only from the log.
        return QtFuture::makeReadyFuture();
    }
    VoidFuture removeOldEntity(int day = 0) override
    {
        calls << QStringLiteral("removeOldEntity(%1)").arg(day);
        return QtFuture::makeReadyFuture();
    }
};

} // namespace

class TestEntityModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The base declares the two operations as slots, each with a form without
    // arguments, so they can be invoked by name on any model.
    void declaresTheSlots()
    {
        const QMetaObject &meta = EntityModel::staticMetaObject;
        QCOMPARE(meta.className(), "EntityModel");
        QCOMPARE(meta.superClass(), &QAbstractListModel::staticMetaObject);
        QStringList declared;
        // Starting at methodOffset() skips what is inherited from Qt's classes. A signal or
        // another method added to the base would show up in this loop and fail a check.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            QCOMPARE(method.methodType(), QMetaMethod::Slot);
            QCOMPARE(QByteArray(method.typeName()), QByteArray("VoidFuture"));
            declared << QString::fromLatin1(method.methodSignature());
        }
        // moc lists a slot with a default argument twice, the second time without that argument;
        // this is what makes the short forms callable by name.
        QCOMPARE(declared, (QStringList{"update(QString)", "update()", "removeOldEntity(int)", "removeOldEntity()"}));
        // Equal numbers mean that the base adds no properties of its own.
        QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    }

    void slotsInvokedByName()
    {
        MenuCategoriesModel model;
        VoidFuture future;
        // The model lives in this thread, so the call is direct and can fill in the return value;
        // a queued call couldn't return one.
        QVERIFY(QMetaObject::invokeMethod(&model, "update", Q_RETURN_ARG(VoidFuture, future)));
        QVERIFY(future.isFinished());
        QVERIFY(QMetaObject::invokeMethod(&model, "update", Q_RETURN_ARG(VoidFuture, future),
                                          Q_ARG(QString, QStringLiteral("u-1"))));
        QVERIFY(QMetaObject::invokeMethod(&model, "removeOldEntity", Q_RETURN_ARG(VoidFuture, future)));
        QVERIFY(QMetaObject::invokeMethod(&model, "removeOldEntity", Q_RETURN_ARG(VoidFuture, future),
                                          Q_ARG(int, 30)));
        QCOMPARE(model.calls, (QStringList{"update(null)", "update(u-1)", "removeOldEntity(0)",
                                           "removeOldEntity(30)"}));
    }

    // The record names the model by its class name without "Model", in capitals.
    void logsFailuresInTheModelFormat()
    {
        LogCapture log;
        MenuCategoriesModel model;
        model.failLoad = true;
        model.update();
        const auto records = log.matching(QStringLiteral("[MODEL]"));
        QCOMPARE(records.size(), 1);
        // Quotes inside the message are escaped with a backslash, so the text can't end the msg
        // field early. The second argument of the exception becomes desc.
        QCOMPARE(records[0].message, QStringLiteral("[MODEL][MENUCATEGORIES] op=load status=error "
                                                    "msg=\"нет \\\"базы\\\"\" desc=\"locked\""));
        QCOMPARE(records[0].level, int(LogCritical));
        // This is the text that update() passed to logFailure(), not a location worked out by the
        // logger.
        QCOMPARE(records[0].function, QStringLiteral("MenuCategoriesModel::update::<lambda_2>::operator ()"));
    }
};

KV_TEST_GUILESS_MAIN(TestEntityModel)
#include "tst_entitymodel.moc"
