#pragma once

#include <QHash>
#include <QString>

// The records whose last call the back office asked to be made again later
// (no answer, 408, 413, 429, 5xx, a 422 without its own code): each waits on
// its own, the first time FirstSeconds, doubled after every failure in a row
// up to MaxSeconds, while the calls of other records go on. The clock is a
// steady one, in seconds.
class RecordBackOff
{
public:
    static constexpr qint64 FirstSeconds = 10;
    static constexpr qint64 MaxSeconds = 600;

    // Whether the record still waits at `now`.
    bool waiting(const QString &record, qint64 now) const;
    // A call of the record is to be made again later.
    void failed(const QString &record, qint64 now);
    // A call of the record went through (or was refused for good): it waits no more.
    void settled(const QString &record) { m_records.remove(record); }
    // Every record may be tried at once (a start of the service).
    void clear() { m_records.clear(); }

private:
    struct Wait
    {
        qint64 seconds = 0;
        qint64 until = 0;
    };
    QHash<QString, Wait> m_records;
};
