// The QML module "kv4App" as the engine sees it: the main window, the
// singleton AppCore with the objects reached through it, and native classes
// that QML can use but never name.

#include "shellfixture.h"
#include "testcaseregistry.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Each test gets its own shell, starts a QML engine in the same process and compares what QML
// evaluates with the objects the C++ side holds. Small documents are compiled from inline text, so
// a test can inspect either the created object or the error text. The shell comes before the
// engines and outlives them, because the singleton is expected to resolve to the core that already
// exists. One test destroys an engine early to show that the core survives it.
Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// The bindings are evaluated on creation, so the tests can read each path as a plain property. A
// null link in a path would leave its property without the expected value and fail the comparison.
const QByteArray Probe = R"(
import QtQml
import kv4App
QtObject {
    property var core: AppCore
    property var mirror: AppCore.qmlEnv
    property var devices: AppCore.localSyncDBService.deviceModel
    property var board: AppCore.orderspage.allOrderViewModel
    property var ready: AppCore.orderspage.readyOrderViewModel
    property int count: AppCore.orderspage.allOrdersCount
    property string version: AppCore.authPage.shortVersionString
    function chooseLanguage(code) { AppCore.settingspage.setLang(code) }
}
)";

// Returns null when the text does not compile or the object cannot be created. The caller owns the
// object and must destroy it before its engine.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &text, QString *errors = nullptr)
{
    QQmlComponent component(&engine);
    component.setData(text, QUrl(QStringLiteral("qrc:/probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    // Read after create(), so that errors raised during creation are included as well as compile
    // errors.
    if (errors)
        *errors = component.errorString();
    return object;
}

} // namespace

class TestQmlModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    void init() { shell = std::make_unique<ShellFixture>(); }
    // Without this reset, the assignment in init() would build the next shell before destroying
    // the previous one.
    void cleanup() { shell.reset(); }

    void mainWindowLoadsAndShowsAFailedAction()
    {
        QQmlApplicationEngine engine;
        QObject *dialog = loadMainWindow(engine);
        QVERIFY(dialog);
        QVERIFY(!dialog->property("visible").toBool());

        shell->core->runAction(QStringLiteral("no_such_action"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("text").toString(), QStringLiteral("Неизвестное действие"));
        QCOMPARE(dialog->property("body").toString(), QStringLiteral("Внутренняя ошибка приложения"));
    }

    void singletonHandsOutTheCoreAndItsObjects()
    {
        // Held by pointer so that the engine can be destroyed halfway through the test, while the
        // core is still in use.
        auto engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QString errors;
        std::unique_ptr<QObject> probe = create(*engine, Probe, &errors);
        QVERIFY2(probe, qPrintable(errors));
        QmlAppCore *core = shell->core.get();
        QCOMPARE(probe->property("core").value<QObject *>(), core);
        QCOMPARE(probe->property("mirror").value<QObject *>(), core->qmlEnv());
        QCOMPARE(probe->property("devices").value<QObject *>(), core->localSync()->deviceModel());
        QCOMPARE(probe->property("board").value<QObject *>(), core->ordersPage()->allOrderViewModel());
        QCOMPARE(probe->property("ready").value<QObject *>(), core->ordersPage()->readyOrderViewModel());
        QCOMPARE(probe->property("count").toInt(), 0);
        QCOMPARE(probe->property("version").toString(), QStringLiteral("1.0.3"));
        // An untyped QML function parameter is a QVariant to C++, hence the wrapped argument.
        QVERIFY(QMetaObject::invokeMethod(probe.get(), "chooseLanguage", Q_ARG(QVariant, QStringLiteral("en_US"))));
        QCOMPARE(core->settingsPage()->currentLang().value("action").toString(), QStringLiteral("en_US"));
        QVERIFY(QMetaType::fromName("QSortFilterProxyModel*").isValid());
        QVERIFY(QMetaType::fromName("QAbstractProxyModel*").isValid());

        // A second engine gets the same object; engines never delete it.
        QQmlEngine second;
        second.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QObject> other = create(second, Probe);
        QVERIFY(other);
        QCOMPARE(other->property("core").value<QObject *>(), core);
        // The probe goes before its engine; the second engine and its object stay alive.
        probe.reset();
        engine.reset();
        QCOMPARE(QmlAppCore::instance, core);
        QCOMPARE(core->ordersPage()->allOrdersCount(), 0);
    }

    void nativeClassesHaveNoQmlName_data()
    {
        QTest::addColumn<QString>("type");
        // Each class name becomes its own row, so a failure names the class.
        for (const char *type : {"FilterOrderModel", "SqlOrdersViewModel", "SqlOrderItemsModel", "QmlAppEnv", "AppEnv",
                                 "LocalDeviceModel", "ViewModelBase"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    void nativeClassesHaveNoQmlName()
    {
        QFETCH(QString, type);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QString errors;
        std::unique_ptr<QObject> object =
            create(engine, QStringLiteral("import kv4App\n%1 {}\n").arg(type).toUtf8(), &errors);
        QVERIFY(!object);
        // An unknown name and a known but uncreatable type are worded differently, so several
        // phrases are accepted.
        QVERIFY2(errors.contains(QStringLiteral("not a type")) || errors.contains(QStringLiteral("not creatable"))
                     || errors.contains(QStringLiteral("is not")),
                 qPrintable(errors));
    }

private:
    // Declared before the shell, so it is destroyed after it.
    QTemporaryDir settingsDir;
    std::unique_ptr<ShellFixture> shell;
};

KV_TEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
