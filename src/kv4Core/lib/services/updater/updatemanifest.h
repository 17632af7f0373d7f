#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the update repository's "Updates.xml" offers: the package's name, its
// version ("1.0.4-110": a version, "-", the version code) and its archives.
// The last element of each name in the document wins.
struct UpdateManifest
{
    QString name;
    QString version;
    QStringList archives;

    // False when the document is not well-formed XML.
    static bool parse(const QByteArray &xml, UpdateManifest *manifest);
    // The code between the first and the second "-" of a version; nullopt-like
    // -1 when there is none or it is not a decimal number.
    static int versionCodeOf(const QString &version);
    // A name that may stand alone in a path: letters, digits, '.', '_', '-',
    // never "." or "..".
    static bool isPlainName(const QString &name);

    // The repository offers a version code above `localCode`.
    bool isNewerThan(int localCode) const;
    // Every name that goes into a URL or a path is plain.
    bool namesArePlain() const;
};
