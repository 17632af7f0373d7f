#include "durablefile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OwnerOnlyMode = S_IRUSR | S_IWUSR; // 0600

// Hands the folder's entries (a rename into it) to the disk.
int syncFolderEntries(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A folder that cannot be synced at all (some file systems) has no entry to lose.
    return synced == EINVAL ? 0 : synced;
}

} // namespace

DurableFile::DurableFile(QString path) : m_path(std::move(path)), m_newPath(m_path + QStringLiteral(".new")) {}

DurableFile::~DurableFile()
{
    discard();
}

bool DurableFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    DurableFile file(path);
    if (file.open()) {
        // A write that falls short is caught by commit().
        file.device().write(bytes);
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

qint64 DurableFile::Device::writeData(const char *data, qint64 size)
{
    errno = 0;
    const qint64 written = QFile::writeData(data, size);
    if (written != size && m_failure == 0)
        m_failure = errno != 0 ? errno : EIO;
    return written;
}

bool DurableFile::open()
{
    discard();
    m_error.clear();
    m_file.clearFailure();
    m_fd = ::open(QFile::encodeName(m_newPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, OwnerOnlyMode);
    if (m_fd < 0)
        return fail("open", errno);
    // Made owner-only when it was left by an earlier attempt with another mode.
    if (::fchmod(m_fd, OwnerOnlyMode) != 0)
        return fail("chmod", errno);
    if (!m_file.open(m_fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return fail("open", EIO);
    return true;
}

bool DurableFile::commit()
{
    if (m_fd < 0)
        return fail("commit", EBADF);
    if (m_file.failure() != 0)
        return fail("write", m_file.failure());
    if (m_file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("write %1: %2").arg(m_newPath, m_file.errorString());
        discard();
        return false;
    }
    m_file.close();
    if (::fsync(m_fd) != 0)
        return fail("fsync", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        m_fd = -2; // closed: only the name is left to remove
        return fail("close", error);
    }
    if (::rename(QFile::encodeName(m_newPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        m_fd = -2;
        return fail("rename", error);
    }
    if (const int error = syncFolderEntries(QFileInfo(m_path).absolutePath())) {
        m_error = QStringLiteral("fsync %1: %2").arg(QFileInfo(m_path).absolutePath(),
                                                     QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

bool DurableFile::fail(const char *step, int error)
{
    m_error = QStringLiteral("%1 %2: %3")
                  .arg(QLatin1String(step), m_newPath, QString::fromLocal8Bit(std::strerror(error)));
    discard();
    return false;
}

void DurableFile::discard()
{
    if (m_fd == -1)
        return;
    m_file.close();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_newPath).constData());
}
