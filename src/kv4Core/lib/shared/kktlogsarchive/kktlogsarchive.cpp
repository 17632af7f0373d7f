#include "kktlogsarchive.h"

#include "shared/dbpaths.h"
#include "shared/durablefile.h"
#include "shared/kktlogsarchive/zipwriter.h"
#include "shared/logmessage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Every regular file below `folder`, by its path relative to it, in name order.
QStringList filesBelow(const QDir &folder)
{
    QStringList names;
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = folder.relativeFilePath(it.next());
        // A name no unpacker could place safely (a backslash in it, say) is
        // left out rather than spoiling the whole archive.
        if (ZipWriter::isPlainRelativeName(name))
            names << name;
        else
            KV_LOG(LogWarning, "KktLogsArchive::create", "[KKTLOGS] op=create status=skipped name=" << name);
    }
    names.sort();
    return names;
}

QString failed(const QString &error, const QString &path)
{
    KV_LOG(LogWarning, "KktLogsArchive::create", "[KKTLOGS] op=create status=error msg=" << error << " path=" << path);
    return {};
}

} // namespace

QString KktLogsArchive::create()
{
    return create(appDataDir());
}

QString KktLogsArchive::create(const QString &dataDir)
{
    const QDir folder(dataDir + QStringLiteral("/kkt-logs"));
    const QStringList names = folder.exists() ? filesBelow(folder) : QStringList();
    if (names.isEmpty())
        return {};

    const QString path = dataDir + QStringLiteral("/kkt-logs.zip");
    DurableFile archive(path);
    if (!archive.open())
        return failed(archive.errorString(), path);
    ZipWriter zip(&archive.device());
    for (const QString &name : names) {
        if (!zip.addFile(name, folder.filePath(name)))
            return failed(zip.errorString(), path);
    }
    if (!zip.finish())
        return failed(zip.errorString(), path);
    if (!archive.commit())
        return failed(archive.errorString(), path);
    return path;
}

void KktLogsArchive::remove(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}
