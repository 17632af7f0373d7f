#include "updatearchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

namespace {
const QByteArray LinkMark = "->";
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool make7z(const QString &archive, const QMap<QString, QByteArray> &files)
{
    QTemporaryDir staging;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = staging.filePath(it.key());
        if (it.value().startsWith(LinkMark)) {
            QDir().mkpath(QFileInfo(path).path());
            if (!QFile::link(QString::fromUtf8(it.value().mid(LinkMark.size())), path))
                return false;
        } else if (!writeFile(path, it.value())) {
            return false;
        } else if (it.value().startsWith("#!")) {
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    QDir().mkpath(QFileInfo(archive).path());
    // Links are stored as links; files are stored as they are (-mx0): the
    // tests' payloads are random or tiny, and every run of the update script
    // unpacks them again.
    QStringList arguments{QStringLiteral("a"), archive, QStringLiteral("-bd"), QStringLiteral("-snl"), QStringLiteral("-mx0")};
    for (const QString &top : QDir(staging.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        arguments << top;
    QProcess zip;
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("7za"), arguments);
    return zip.waitForFinished(60000) && zip.exitCode() == 0;
}

bool make7z(const QString &archive, const QString &folder, const QString &file, const QByteArray &content)
{
    return make7z(archive, {{folder + QLatin1Char('/') + file, content}});
}

QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            files.insert(relative, LinkMark + QByteArray(target, int(std::max<ssize_t>(size, 0))));
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(relative, file.readAll());
    }
    return files;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->generate());
    return bytes;
}
