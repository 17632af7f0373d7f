#include "privatefiles.h"

#include "shared/logmessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t FolderMode = S_IRWXU;          // 0700
constexpr mode_t FileMode = S_IRUSR | S_IWUSR; // 0600

void restrict(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), mode) == 0)
        return;
    const int error = errno;
    if (error != ENOENT)
        KV_LOG(LogWarning, "PrivateFiles::restrict",
               "[FS] op=chmod status=error path=" << path << " err=" << QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

void PrivateFiles::secureFolder(const QString &dir)
{
    QDir().mkpath(dir);
    restrict(dir, FolderMode);
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &file : files)
        restrict(file.filePath(), FileMode);
}

void PrivateFiles::prepareFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: an existing file is never truncated, only restricted below.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    if (fd >= 0)
        ::close(fd);
    restrict(path, FileMode);
}

void PrivateFiles::prepareDatabase(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return;
    prepareFile(path);
    for (const char *companion : {"-wal", "-shm", "-journal"})
        restrict(path + QLatin1String(companion), FileMode);
}
