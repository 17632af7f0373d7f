#include "sourcescan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QStringList SourceScan::filesMatching(const QRegularExpression &pattern)
{
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be read is named too: the rule never passes unread.
        if (!file.open(QIODevice::ReadOnly) || QString::fromUtf8(file.readAll()).contains(pattern))
            names << QFileInfo(path).fileName();
    }
    names.sort();
    return names;
}
