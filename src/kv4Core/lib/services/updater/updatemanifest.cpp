/*
 * Reads an update manifest from XML and decides whether it offers anything newer. parse fills the
 * fields, isNewerThan compares the code inside the version with the local one, and namesArePlain
 * vets the strings before they become parts of a URL or path. parse validates none of these values
 * itself, so both checks belong after it.
 */
#include "updatemanifest.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

bool UpdateManifest::parse(const QByteArray &xml, UpdateManifest *manifest)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView element = reader.name();
        if (element == QLatin1String("Name")) {
            manifest->name = reader.readElementText();
        } else if (element == QLatin1String("Version")) {
            manifest->version = reader.readElementText();
        } else if (element == QLatin1String("DownloadableArchives")) {
            // Empty parts are dropped before trimming, so "a.7z, ,b.7z" still yields an empty
            // name, which isPlainName refuses.
            QStringList archives = reader.readElementText().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (QString &archive : archives)
                archive = archive.trimmed();
            manifest->archives = archives;
        }
    }
    // Fields read before an error stay filled, so the result must be checked before they are used.
    return !reader.hasError();
}

int UpdateManifest::versionCodeOf(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('-'));
    if (parts.size() < 2)
        return -1;
    bool ok = false;
    // "1.0.4-110" gives 110; "1.0.4-rc" or a number too large for int gives -1.
    const int code = parts.at(1).toInt(&ok, 10);
    return ok && code >= 0 ? code : -1;
}

bool UpdateManifest::isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return name != QLatin1String(".") && name != QLatin1String("..") && plain.match(name).hasMatch();
}

bool UpdateManifest::isNewerThan(int localCode) const
{
    if (name.isEmpty() || version.isEmpty() || archives.isEmpty())
        return false;
    const int remote = versionCodeOf(version);
    return remote >= 0 && remote > localCode;
}

bool UpdateManifest::namesArePlain() const
{
    if (!isPlainName(name) || !isPlainName(version))
        return false;
    for (const QString &archive : archives) {
        if (!isPlainName(archive))
            return false;
    }
    return true;
}
