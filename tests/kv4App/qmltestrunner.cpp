// Runs one Qt Quick Test file over the application's own QML module: the
// module is linked in and reached through its static plugin, and the `AppCore`
// singleton stands on a fresh point database in a temporary folder, so a
// component under test sees the same objects as in the program.

#include "fontfallback.h"
#include "shellfixture.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

class QmlTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        prepareShellTests(settingsDir);
        FontFallback::useInterfaceFonts();
        shell = std::make_unique<ShellFixture>();
    }

    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }

    void cleanupTestCase() { shell.reset(); }

private:
    QTemporaryDir settingsDir;
    std::unique_ptr<ShellFixture> shell;
};

QUICK_TEST_MAIN_WITH_SETUP(kvQmlTests, QmlTestSetup)

#include "qmltestrunner.moc"
