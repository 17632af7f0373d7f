#pragma once

#include "services/kvapi/replystream.h"

#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QPromise>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class GzipInflater;
class SyncReplyReader;

// The reply of a sync-db exchange taken as it arrives: the pieces (gzip or
// plain) are inflated and read on the pool, one piece after the other in
// arrival order, and the rows are handed over in batches of one table as
// they are read, so that neither the reply nor its rows are ever held whole.
// While more than MaxQueuedBytes wait to be read, it takes no more pieces and
// the connection waits. The future of finish() yields the reply's members
// beside "tables" once the last batch has been written; it fails with
// ReplyParseError when the body was not one whole JSON object (the batches
// written before stay), and with whatever a batch write threw.
//
// The reply is bounded: its text (inflated) longer than MaxReplyBytes, or a
// value in it longer than SyncReplyReader::MaxValueBytes, ends the reading
// with ReplyTooLargeError, and the connection is let go at once (the
// transfer's `resume` is called: `wantsMore` is false and `hasGivenUp` true
// from then on). A batch is written once it holds BatchRows rows or
// BatchBytes of their text, so what waits to be written stays small whatever
// the rows' sizes.
class SyncReplyStream : public ReplyStream, public std::enable_shared_from_this<SyncReplyStream>
{
public:
    // Writes rows of one table, on a pool thread, one batch after the other:
    // `first` on the table's first batch, `last` on its last (which may hold
    // no row). Throws to end the reply.
    using WriteRows = std::function<void(const QString &table, const QJsonArray &rows, bool first, bool last)>;
    // Runs the work on the pool and gives its future. Main thread.
    using Launch = std::function<void(std::function<void()> work)>;
    // How far the reading has come: the reply's bytes read so far and the
    // announced length (-1 when unknown). On the pool.
    using Progress = std::function<void(qint64 read, qint64 announced)>;
    // Whether the reply is still wanted; asked on the pool between batches.
    using Wanted = std::function<bool()>;

    static constexpr int BatchRows = 2000;
    static constexpr qsizetype BatchBytes = 4 * 1024 * 1024;
    static constexpr qsizetype MaxQueuedBytes = 8 * 1024 * 1024;
    // Far above a real point's first synchronisation (README, "The first
    // synchronisation's bounds").
    static constexpr qint64 MaxReplyBytes = qint64(4) * 1024 * 1024 * 1024;

    SyncReplyStream(WriteRows write, Launch launch, Wanted wanted = {}, Progress progress = {});
    ~SyncReplyStream() override;

    // Bounds of their own, below the real ones (tests); before the first piece.
    void setLimits(qint64 replyBytes, qsizetype valueBytes);

    void begin(const QByteArray &encoding, qint64 announcedBytes) override;
    void append(const QByteArray &piece) override;
    bool wantsMore() const override;
    bool hasGivenUp() const override;
    void setResume(std::function<void()> resume) override;
    QFuture<QJsonObject> finish() override;
    void abandon() override;

private:
    enum class Coding { Unknown, Sniffing, Plain, Gzip, Refused };

    void startDraining();
    // Reads what is queued, until nothing is; on the pool.
    void drain();
    void readPiece(const QByteArray &piece);
    // Reads inflated or plain text; false once the reading has ended.
    bool readText(QByteArrayView text);
    // Ends the reading for good: the rest of the reply is not wanted.
    void giveUp();
    void tooLarge(const char *what);
    void flush(bool last);
    void settle();

    WriteRows m_write;
    Launch m_launch;
    Wanted m_wanted;
    Progress m_progress;
    std::function<void()> m_resume;

    mutable QMutex m_lock;
    QList<QByteArray> m_queue;
    qsizetype m_queued = 0;
    bool m_draining = false;
    bool m_ended = false;
    bool m_settled = false;
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_givenUp{false};

    // Read on the pool only, one drain at a time.
    Coding m_coding = Coding::Unknown;
    QByteArray m_head;
    std::unique_ptr<GzipInflater> m_inflater;
    std::unique_ptr<SyncReplyReader> m_reader;
    qint64 m_announced = -1;
    qint64 m_read = 0;
    qint64 m_maxText = MaxReplyBytes;
    qint64 m_text = 0;
    QString m_table;
    QJsonArray m_batch;
    qsizetype m_batchBytes = 0;
    bool m_tableStarted = false;
    std::exception_ptr m_failure;
    bool m_broken = false;

    QPromise<QJsonObject> m_promise;
};
