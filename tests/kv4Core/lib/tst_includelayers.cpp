// The core's includes run one way: the composition root (appcore/) includes the
// services, models and queries, never the other way round. Below it, code finds
// the contracts it needs (IService, FlowResult, PushType) in shared/contracts/;
// a source file may still use the environment (appcore/appenv.h), which
// includes no service. Flows sit above the root and may include its flow
// machinery and the services handed to them (appcore/appservices.h).
#include "testcaseregistry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestIncludeLayers : public QObject
{
    Q_OBJECT

    static QString libDir() { return QStringLiteral(KV_SOURCE_DIR "/src/kv4Core/lib/"); }

    // Every `#include "appcore/..."` of the core outside appcore/, as
    // "file: header" with the file relative to lib/.
    static QStringList appcoreIncludes()
    {
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"(appcore/[^\"]+)\""),
                                                QRegularExpression::MultilineOption);
        QStringList found;
        QDirIterator it(libDir(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(libDir().size());
            if (relative.startsWith(QLatin1String("appcore/")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();)
                found << relative + QStringLiteral(": ") + match.next().captured(1);
        }
        return found;
    }

private Q_SLOTS:
    void theTreeIsScanned()
    {
        // A wrong source path would make the checks below pass on nothing.
        QVERIFY(QFile::exists(libDir() + QStringLiteral("appcore/appcore.h")));
        QVERIFY(QFile::exists(libDir() + QStringLiteral("shared/contracts/iservice.h")));
    }

    void onlyTheShellAndTestsIncludeTheRoot()
    {
        QStringList wrong;
        for (const QString &line : appcoreIncludes())
            if (line.endsWith(QLatin1String("appcore/appcore.h"))
                || (line.endsWith(QLatin1String("appcore/appservices.h")) && !line.startsWith(QLatin1String("flows/"))))
                wrong << line;
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    void codeBelowTheRootIncludesOnlyTheEnvironment()
    {
        QStringList wrong;
        for (const QString &line : appcoreIncludes()) {
            if (line.startsWith(QLatin1String("flows/")))
                continue;
            if (line.section(QLatin1Char(':'), 0, 0).endsWith(QLatin1String(".cpp"))
                && line.endsWith(QLatin1String(": appcore/appenv.h")))
                continue;
            wrong << line;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

KV_TEST_GUILESS_MAIN(TestIncludeLayers)
#include "tst_includelayers.moc"
