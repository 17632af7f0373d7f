#include "childlogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
constexpr int TailLines = 80;

QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    const QList<QByteArray> lines = file.readAll().split('\n');
    const qsizetype from = qMax<qsizetype>(0, lines.size() - TailLines);
    QStringList kept;
    for (qsizetype i = from; i < lines.size(); ++i)
        kept << QString::fromUtf8(lines.at(i));
    return kept.join(QLatin1Char('\n'));
}
} // namespace

ChildLogs::ChildLogs() : m_dir(QDir::tempPath() + QStringLiteral("/kv-child-logs-XXXXXX")) {}

ChildLogs::~ChildLogs()
{
    if (m_names.isEmpty())
        return;
    // KV_KEEP_CHILD_LOGS keeps them after a pass too, to read how it went.
    if (!QTest::currentTestFailed()) {
        if (qEnvironmentVariableIsSet("KV_KEEP_CHILD_LOGS"))
            m_dir.setAutoRemove(false);
        return;
    }
    m_dir.setAutoRemove(false);
    for (const QString &name : std::as_const(m_names))
        qWarning().noquote() << "---- last lines of" << name << "(" << path(name) << ")\n" << tail(path(name));
    qWarning().noquote() << "---- child logs kept in" << m_dir.path();
}

void ChildLogs::capture(QProcess &process, const QString &name, bool withOutput)
{
    if (!m_names.contains(name))
        m_names << name;
    // Each record with the time it was made, so two processes' logs can be read side by side.
    QProcessEnvironment environment = process.processEnvironment().isEmpty()
                                          ? QProcessEnvironment::systemEnvironment()
                                          : process.processEnvironment();
    environment.insert(QStringLiteral("KV_LOG_TIMES"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    if (withOutput) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(path(name), QIODevice::Append);
    } else {
        process.setStandardErrorFile(path(name), QIODevice::Append);
    }
}

QString ChildLogs::path(const QString &name) const
{
    return m_dir.filePath(name + QStringLiteral(".log"));
}
