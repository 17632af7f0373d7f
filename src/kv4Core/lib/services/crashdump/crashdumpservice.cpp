#include "crashdumpservice.h"

#include "appcore/appenv.h"
#include "services/crashdump/crashdumpwriter.h"
#include "services/kvapi/kvapi.h"
#include "shared/appexception.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

CrashDumpService::CrashDumpService(AppEnv *env, KVAPI *api, QObject *parent) : IService(parent), m_env(env), m_api(api)
{
}

CrashDumpService::~CrashDumpService()
{
    CrashDumpWriter::uninstall();
}

QString CrashDumpService::folder() const
{
    const QString db = ThreadConnectionRegistry::instance()->mainSettings().databaseName;
    return QFileInfo(db).absoluteDir().filePath(QStringLiteral("crash-dumps"));
}

QStringList CrashDumpService::dumps() const
{
    const QDir dir(folder());
    QStringList found;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + QLatin1String(CrashDumpWriter::Suffix)},
                                                  QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files)
        found << file.absoluteFilePath();
    return found;
}

void CrashDumpService::watch()
{
    if (!CrashDumpWriter::install(folder(), m_env->versionName.get(), m_env->versionCode.get()))
        KV_LOG(LogWarning, "CrashDumpService::watch", "[CRASHDUMP] op=watch status=error folder=" << folder());
}

void CrashDumpService::run()
{
    watch();
    if (m_asked)
        return;
    QStringList found;
    for (const QString &path : dumps()) {
        QFile file(path);
        if (file.size() == 0) {
            KV_LOG(LogWarning, "CrashDumpService::run", "[CRASHDUMP] op=check status=dropped msg=empty file=" << path);
            QFile::remove(path);
            continue;
        }
        if (file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().endsWith(CrashDumpWriter::EndLine))
            KV_LOG(LogWarning, "CrashDumpService::run", "[CRASHDUMP] op=check status=truncated file=" << path);
        found << path;
    }
    if (found.isEmpty())
        return;
    m_asked = true;
    KV_LOG(LogInfo, "CrashDumpService::run", "[CRASHDUMP] op=run found=" << found.size());
    QPointer<CrashDumpService> self(this);
    Q_EMIT request(tr("Отчёт о падении"),
                   tr("Программа завершилась аварийно. Отправить отчёт о падении?"),
                   [self, found](bool send) {
                       if (self)
                           self->answer(found, send);
                   });
}

void CrashDumpService::stop() {}

void CrashDumpService::answer(const QStringList &found, bool send)
{
    KV_LOG(LogInfo, "CrashDumpService::answer", "[CRASHDUMP] op=answer send=" << send);
    for (const QString &path : found) {
        if (send)
            upload(path);
        else
            QFile::remove(path);
    }
}

void CrashDumpService::upload(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    auto failed = [this, fileName](const QString &text) {
        KV_LOG(LogWarning, "CrashDumpService::upload",
               "[CRASHDUMP] op=upload status=error file=" << fileName << " msg=" << text);
        Q_EMIT push(PushNotice, text);
    };
    try {
        const QFuture<QJsonObject> sent = m_api->requestUpload(QStringLiteral("dump"), {{QStringLiteral("file"), path}});
        FutureRelay::on(this, sent, [this, path, fileName, failed](QFuture<QJsonObject> reply) {
            return reply
                .then([this, path, fileName](const QJsonObject &) {
                    QFile::remove(path);
                    KV_LOG(LogInfo, "CrashDumpService::upload", "[CRASHDUMP] op=upload status=ok file=" << fileName);
                    Q_EMIT push(PushConfirmation, tr("Лог падения отправлен"));
                })
                .onFailed([failed](const AppException &e) { failed(e.text()); })
                .onFailed([failed] { failed(QString()); });
        });
    } catch (const AppException &e) {
        failed(e.text());
    }
}
