/*
 * Moves reply bytes from the connection to the batch writer through a queue. append() queues
 * pieces under m_lock and launches a drain unless one is running; the drain passes them through
 * readPiece(), the inflater if needed and the JSON reader, whose callbacks fill m_batch until
 * flush() writes it. finish() marks the end, and the drain that then finds the queue empty settles
 * the promise. begin() and setResume() have to come before the first piece, because the drain
 * reads what they set without the lock.
 */
#include "syncreplystream.h"

#include "services/kvapi/networkexception.h"
#include "services/syncdb/syncreplyreader.h"
#include "shared/kktlogsarchive/gzipinflater.h"

#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QMutexLocker>

SyncReplyStream::SyncReplyStream(WriteRows write, Launch launch, Wanted wanted, Progress progress)
    : m_write(std::move(write)), m_launch(std::move(launch)), m_wanted(std::move(wanted)),
      m_progress(std::move(progress))
{
    m_reader = std::make_unique<SyncReplyReader>(
        [this](const QString &table, const QJsonObject &row) {
            m_table = table;
            m_batch.append(row);
            m_batchBytes += m_reader->rowBytes();
            if (m_batch.size() >= BatchRows || m_batchBytes >= BatchBytes)
                flush(false);
        },
        [this](const QString &table) {
            m_table = table;
            flush(true);
            m_tableStarted = false;
        });
    m_promise.start();
}

// Defined here because the header just forward-declares the inflater and the reader, and their
// unique_ptr members need the complete types to delete them.
SyncReplyStream::~SyncReplyStream() = default;

void SyncReplyStream::setLimits(qint64 replyBytes, qsizetype valueBytes)
{
    // The bounds can be lowered but not raised past the built-in ones.
    m_maxText = std::min(replyBytes, MaxReplyBytes);
    m_reader->setMaxValueBytes(std::min(valueBytes, SyncReplyReader::MaxValueBytes));
}

void SyncReplyStream::begin(const QByteArray &encoding, qint64 announcedBytes)
{
    const QMutexLocker lock(&m_lock);
    // Every request asks for gzip; a body that names no coding may still be gzip.
    m_coding = encoding == "gzip" ? Coding::Gzip : encoding.isEmpty() ? Coding::Sniffing : Coding::Refused;
    m_announced = announcedBytes;
}

void SyncReplyStream::append(const QByteArray &piece)
{
    {
        const QMutexLocker lock(&m_lock);
        if (m_ended || piece.isEmpty())
            return;
        m_queue << piece;
        m_queued += piece.size();
        if (std::exchange(m_draining, true))
            return;
    }
    // Launched after the lock is released: drain() takes the same non-recursive mutex, so a
    // launcher that ran the work at once would deadlock.
    startDraining();
}

bool SyncReplyStream::wantsMore() const
{
    const QMutexLocker lock(&m_lock);
    return m_queued < MaxQueuedBytes && !m_abandoned.load() && !m_givenUp.load();
}

bool SyncReplyStream::hasGivenUp() const
{
    return m_givenUp.load();
}

void SyncReplyStream::setResume(std::function<void()> resume)
{
    m_resume = std::move(resume);
}

QFuture<QJsonObject> SyncReplyStream::finish()
{
    bool start = false;
    {
        const QMutexLocker lock(&m_lock);
        m_ended = true;
        // A drain under way will see m_ended and settle. With none running, one is started just to
        // settle, so an empty reply finishes its future too.
        start = !std::exchange(m_draining, true);
    }
    if (start)
        startDraining();
    return m_promise.future();
}

void SyncReplyStream::abandon()
{
    // Whatever thread the failure is told on: a drain under way ends at its
    // next piece; nobody waits for the future any more.
    const QMutexLocker lock(&m_lock);
    m_abandoned = true;
    m_ended = true;
    m_queue.clear();
    m_queued = 0;
}

void SyncReplyStream::startDraining()
{
    // The captured pointer keeps the stream alive until the drain ends, so the object has to be
    // owned by a shared_ptr.
    m_launch([self = shared_from_this()] { self->drain(); });
}

void SyncReplyStream::drain()
{
    for (;;) {
        QList<QByteArray> pieces;
        bool resume = false;
        {
            const QMutexLocker lock(&m_lock);
            if (m_queue.isEmpty()) {
                // Cleared under the same lock as the empty check: a piece appended later finds the
                // flag down and launches a new drain, so none is left waiting.
                m_draining = false;
                if (!m_ended || std::exchange(m_settled, true))
                    return;
            } else {
                pieces.swap(m_queue);
                // Below the bound wantsMore() did not refuse on account of the queue, so there is
                // no wait to end: 9 MiB queued calls for a resume, 3 MiB does not.
                resume = m_queued >= MaxQueuedBytes;
                m_queued = 0;
            }
        }
        if (pieces.isEmpty()) {
            settle();
            return;
        }
        if (resume && m_resume)
            QMetaObject::invokeMethod(QCoreApplication::instance(), m_resume, Qt::QueuedConnection);
        for (const QByteArray &piece : std::as_const(pieces)) {
            if (m_broken || m_abandoned.load() || (m_wanted && !m_wanted())) {
                // This leaves the inner loop alone; the outer one keeps emptying the queue unread
                // until it can settle.
                m_broken = true;
                break;
            }
            try {
                readPiece(piece);
            } catch (...) {
                // An exception from the batch writer arrives here through the reader's callback.
                // It is kept for settle(), and m_broken stops the next piece.
                m_failure = std::current_exception();
                giveUp();
            }
        }
    }
}

void SyncReplyStream::readPiece(const QByteArray &piece)
{
    m_read += piece.size();
    QByteArray bytes = piece;
    if (m_coding == Coding::Sniffing || m_coding == Coding::Unknown) {
        // The gzip mark is two bytes long, so a first piece of one byte waits in m_head. Pieces 1f
        // and 8b 08 are joined, and the inflater gets all three bytes.
        m_head += bytes;
        if (m_head.size() < 2)
            return;
        m_coding = m_head.startsWith("\x1f\x8b") ? Coding::Gzip : Coding::Plain;
        bytes = std::exchange(m_head, {});
    }
    switch (m_coding) {
    case Coding::Gzip:
        if (!m_inflater)
            m_inflater = std::make_unique<GzipInflater>();
        // Read as it is inflated, a chunk at a time.
        if (!m_inflater->inflate(bytes, [this](QByteArrayView text) { return readText(text); }))
            giveUp();
        break;
    case Coding::Plain:
        readText(bytes);
        break;
    case Coding::Refused:
    case Coding::Sniffing:
    case Coding::Unknown:
        return;
    }
    if (m_progress)
        m_progress(m_read, m_announced);
}

bool SyncReplyStream::readText(QByteArrayView text)
{
    if (m_broken)
        return false;
    m_text += text.size();
    if (m_text > m_maxText) {
        tooLarge("reply");
        return false;
    }
    if (m_reader->read(text))
        return true;
    if (m_reader->tooLarge())
        tooLarge("value");
    // Malformed JSON sets no m_failure; settle() reports it as ReplyParseError because the reader
    // is not complete.
    giveUp();
    return false;
}

void SyncReplyStream::tooLarge(const char *what)
{
    KV_LOG(LogWarning, "SyncReplyStream::readText",
           "[SYNC] op=reply status=too-large bound=" << what << " text=" << m_text << " read=" << m_read);
    if (!m_failure)
        m_failure = std::make_exception_ptr(NetworkException(NetworkException::ReplyTooLargeError, 1, {}));
    giveUp();
}

void SyncReplyStream::giveUp()
{
    m_broken = true;
    // The rest of the reply is of no use: the transfer is let go now, not
    // once the back office has sent it all.
    if (!m_givenUp.exchange(true) && m_resume)
        QMetaObject::invokeMethod(QCoreApplication::instance(), m_resume, Qt::QueuedConnection);
}

// With small rows, a table of 4500 is written as 2000 (first), 2000 and 500 (last). One of exactly
// 4000 ends with an empty batch that carries `last`, since the array's end is not known when the
// second batch fills.
void SyncReplyStream::flush(bool last)
{
    if (!m_tableStarted && m_batch.isEmpty())
        return; // a table without rows is no table to write
    const QJsonArray rows = std::exchange(m_batch, {});
    m_batchBytes = 0;
    const bool first = !std::exchange(m_tableStarted, true);
    m_write(m_table, rows, first, last);
}

void SyncReplyStream::settle()
{
    try {
        // A body of a single byte never reached the two needed to tell its coding; it is read as
        // plain text.
        if (!m_broken && !m_abandoned.load() && !m_head.isEmpty())
            readText(std::exchange(m_head, {}));
    } catch (...) {
        m_failure = std::current_exception();
    }
    // The order matters: a recorded failure outranks cancellation, and a refused coding is tested
    // before completeness, because none of its text was read and it would otherwise pass for a
    // parse error.
    if (m_failure) {
        m_promise.setException(m_failure);
    } else if (m_abandoned.load() || (m_wanted && !m_wanted())) {
        m_promise.setException(NetworkException(QNetworkReply::OperationCanceledError, 1, {}));
    } else if (m_coding == Coding::Refused) {
        m_promise.setException(NetworkException(NetworkException::UnknownContentEncodingError, 1, {}));
    } else if (!m_reader->isComplete()) {
        m_promise.setException(NetworkException(NetworkException::ReplyParseError, 1, {}));
    } else {
        m_promise.addResult(m_reader->members());
    }
    m_promise.finish();
}
