#include "syncoutbox.h"

#include "shared/logmessage.h"

#include <QMutexLocker>

SyncOutbox::SyncOutbox(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    // A coarse timer may fire up to 5 % early, inside a burst.
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &SyncOutbox::due);
}

void SyncOutbox::add(const QList<Sync> &rows, bool armAgain)
{
    {
        QMutexLocker lock(&m_mutex);
        m_waiting << rows;
        const qsizetype excess = m_capacity > 0 ? m_waiting.size() - m_capacity : 0;
        if (excess > 0) {
            m_waiting.remove(0, excess);
            KV_LOG(LogWarning, "SyncOutbox::add",
                   "[SYNC] op=publish status=skipped msg=\"too many rows waiting\" dropped=" << excess);
        }
    }
    if (armAgain)
        QMetaObject::invokeMethod(this, [this] { arm(); }, Qt::AutoConnection);
}

void SyncOutbox::replace(const QList<Sync> &rows)
{
    {
        QMutexLocker lock(&m_mutex);
        m_waiting = rows;
    }
    arm();
}

void SyncOutbox::putBack(const QList<Sync> &rows)
{
    QMutexLocker lock(&m_mutex);
    m_waiting = rows + m_waiting;
}

QList<Sync> SyncOutbox::take()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_waiting, {});
}

qsizetype SyncOutbox::waiting()
{
    QMutexLocker lock(&m_mutex);
    return m_waiting.size();
}

void SyncOutbox::track(const QString &requestId, const QList<Sync> &rows)
{
    if (!m_sent.contains(requestId))
        m_sentOrder << requestId;
    m_sent.insert(requestId, rows);
}

std::optional<QList<Sync>> SyncOutbox::confirm(const QString &requestId)
{
    const auto found = m_sent.constFind(requestId);
    if (found == m_sent.cend())
        return std::nullopt;
    QList<Sync> rows = found.value();
    m_sent.erase(found);
    m_sentOrder.removeOne(requestId);
    return rows;
}

QList<Sync> SyncOutbox::takeUnconfirmed()
{
    QList<Sync> rows;
    for (const QString &requestId : std::as_const(m_sentOrder))
        rows << m_sent.value(requestId);
    forgetUnconfirmed();
    return rows;
}

void SyncOutbox::forgetUnconfirmed()
{
    m_sent.clear();
    m_sentOrder.clear();
}

QHash<QString, QStringList> SyncOutbox::unconfirmed() const
{
    QHash<QString, QStringList> requests;
    for (auto it = m_sent.cbegin(); it != m_sent.cend(); ++it)
        requests.insert(it.key(), uuidsOf(it.value()));
    return requests;
}

QStringList SyncOutbox::uuidsOf(const QList<Sync> &rows)
{
    QStringList uuids;
    uuids.reserve(rows.size());
    for (const Sync &row : rows)
        uuids << row.uuid;
    return uuids;
}
