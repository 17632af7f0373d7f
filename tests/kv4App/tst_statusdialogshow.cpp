// The native side reports a failed action by a queued call of the status
// dialog's `show` with three variants; the kit's dialog takes it.

#include "shellfixture.h"
#include "testcaseregistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// Links in the static QML plugin that serves the `import kv4App` of the window below.
Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// The dialog sits in a visible Window so that it has a scene to open in. The test finds it by this
// objectName, so the name here and the one in findChild must match.
const QByteArray WindowWithDialog = R"(
import QtQuick
import kv4App
Window {
    width: 640; height: 480; visible: true
    property alias dialog: statusDialog
    StatusDialog { id: statusDialog; objectName: "main.status_dialog"; visibleCancel: false }
}
)";

} // namespace

class TestStatusDialogShow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareShellTests(settingsDir); }
    // Runs before each data row, so a row starts with a new shell, while settingsDir stays the
    // same for the whole run.
    void init() { shell = std::make_unique<ShellFixture>(); }
    void cleanup() { shell.reset(); }

    // The row with 1 covers a caller that passes a number: the dialog must read it as an error and
    // pick the red icon, just as for true.
    void queuedShowWithVariants_data()
    {
        QTest::addColumn<QVariant>("isError");
        QTest::addColumn<bool>("expectedError");
        QTest::addColumn<QString>("icon");
        QTest::newRow("true") << QVariant(true) << true << QStringLiteral("qrc:/icons/attention-red.svg");
        QTest::newRow("one") << QVariant(1) << true << QStringLiteral("qrc:/icons/attention-red.svg");
        QTest::newRow("false") << QVariant(false) << false << QStringLiteral("qrc:/icons/attention-green.svg");
    }

    void queuedShowWithVariants()
    {
        QFETCH(QVariant, isError);
        QFETCH(bool, expectedError);
        QFETCH(QString, icon);

        // Declared before the component and the window, so it is destroyed after both: locals go
        // in reverse order.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(WindowWithDialog, QUrl(QStringLiteral("qrc:/statusdialogprobe.qml")));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("main.status_dialog"));
        QVERIFY(dialog);

        // invokeMethod returns false unless `show` can be called with three variants. The queued
        // call keeps copies of the arguments until the event loop runs.
        QVERIFY(QMetaObject::invokeMethod(dialog, "show", Qt::QueuedConnection,
                                          Q_ARG(QVariant, QStringLiteral("Неудалось найти заказ")),
                                          Q_ARG(QVariant, QStringLiteral("Заказ удалён на другом терминале")),
                                          Q_ARG(QVariant, isError)));
        // No events have been processed since the call was posted, so a dialog visible here would
        // have been shown at once. QTRY_VERIFY then runs the loop, which delivers the call.
        QVERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("text").toString(), QStringLiteral("Неудалось найти заказ"));
        QCOMPARE(dialog->property("body").toString(), QStringLiteral("Заказ удалён на другом терминале"));
        QCOMPARE(dialog->property("isError").toBool(), expectedError);
        QObject *image = dialog->findChild<QObject *>(QStringLiteral("statusIcon"));
        QVERIFY(image);
        QCOMPARE(image->property("source").toUrl().toString(), icon);
    }

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<ShellFixture> shell;
};

KV_TEST_MAIN(TestStatusDialogShow)

#include "tst_statusdialogshow.moc"
