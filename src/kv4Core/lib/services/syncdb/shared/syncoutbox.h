#pragma once

#include "entities/sync.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

// The journal rows this terminal still has to hand to the other terminals of
// its point, shared by every transport. New rows wait until `QuietMs` have
// passed since the last batch of a burst (`due`); rows sent in a request that
// the receiver is to confirm are remembered under the request id until it does.
// Rows may be added from any thread; the rest runs on the outbox's thread.
class SyncOutbox : public QObject
{
    Q_OBJECT
public:
    static constexpr int QuietMs = 1500;

    explicit SyncOutbox(QObject *parent = nullptr);

    // Adds rows to those waiting; with `arm`, the quiet period starts again.
    void add(const QList<Sync> &rows, bool arm = true);
    // Replaces the rows waiting and starts the quiet period again.
    void replace(const QList<Sync> &rows);
    // Puts rows that could not go back in front of those waiting.
    void putBack(const QList<Sync> &rows);
    // Takes every row waiting.
    QList<Sync> take();
    qsizetype waiting();
    // At most `rows` wait; beyond it the oldest go. 0: no bound.
    void setCapacity(qsizetype rows) { m_capacity = rows; }
    void arm() { m_quiet.start(); }
    void disarm() { m_quiet.stop(); }

    // Remembers the rows sent under `requestId` until it is confirmed.
    void track(const QString &requestId, const QList<Sync> &rows);
    // The rows of a request sent and now confirmed, forgotten here; none for an unknown id.
    std::optional<QList<Sync>> confirm(const QString &requestId);
    // Every row sent and not confirmed yet, in the order sent; forgotten here.
    QList<Sync> takeUnconfirmed();
    void forgetUnconfirmed();
    // Request id -> journal row uuids of the requests not confirmed yet.
    QHash<QString, QStringList> unconfirmed() const;

    static QStringList uuidsOf(const QList<Sync> &rows);

Q_SIGNALS:
    // The quiet period after the last batch has passed.
    void due();

private:
    QMutex m_mutex;
    QList<Sync> m_waiting;
    qsizetype m_capacity = 0;
    QTimer m_quiet;
    QHash<QString, QList<Sync>> m_sent;
    QStringList m_sentOrder;
};
