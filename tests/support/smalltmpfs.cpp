#include "smalltmpfs.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallTmpfs::SmallTmpfs(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_why = QStringLiteral("cannot mount a tmpfs (needs root): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("ballast"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Pages first, then single bytes, until nothing more goes in.
    const QByteArray page(4096, 'b');
    bool full = false;
    for (qsizetype chunk : {page.size(), qsizetype(1)}) {
        for (;;) {
            const ssize_t written = ::write(fd, page.constData(), size_t(chunk));
            if (written > 0)
                continue;
            full = written < 0 && errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

void SmallTmpfs::free()
{
    QFile::remove(filePath(QStringLiteral("ballast")));
}
