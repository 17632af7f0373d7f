#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QDateTime;
class QIODevice;

// Writes a ZIP archive onto a seekable device: every file compressed with raw
// deflate and checked with its CRC-32, names in UTF-8, then the central
// directory. Files are read and compressed in chunks, never whole in memory.
// Sizes and offsets stay within the classic format (under 4 GiB); a file or
// archive beyond that is refused, not written in a form readers reject.
class ZipWriter
{
public:
    explicit ZipWriter(QIODevice *out);

    // True for an entry name that unpacks below the target folder on every
    // system: not empty, no leading slash, drive or backslash, and no empty,
    // "." or ".." part.
    static bool isPlainRelativeName(const QString &name);
    // Appends the file at `path` under `name`. False (and errorString) when the
    // name is not plain and relative, the file cannot be read or the archive
    // cannot be written.
    bool addFile(const QString &name, const QString &path);
    // Writes the central directory; the archive is complete after it.
    bool finish();

    int count() const { return int(m_entries.size()); }
    QString errorString() const { return m_error; }

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
    };

    bool deflateFile(QIODevice *in, Entry *entry);
    bool write(const QByteArray &bytes);
    bool fail(const QString &error);
    static void putShared(QByteArray &out, const Entry &entry);
    static QByteArray localHeader(const Entry &entry);
    static void dosStamp(const QDateTime &at, Entry *entry);

    QIODevice *m_out;
    QList<Entry> m_entries;
    QString m_error;
};
