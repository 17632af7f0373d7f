#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

class NPlusOneToClient;

// Read questions about the n-plus-one counters of clients (table
// "n_plus_one_to_client"); the operations take the client and discount as
// arguments, the held key plays no part. Removed counter rows are never
// returned. A failing statement leaves its DBException in the future.
class NPlusOneToClientLogic
{
public:
    explicit NPlusOneToClientLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The client's counter row of the discount with that id; a default one
    // (empty uuid) when there is none.
    QFuture<NPlusOneToClient> byDiscountAndClient(int discountId, const QString &clientUuid) const;
    // Every live counter row of the client, in the order the database returns them.
    QFuture<QList<NPlusOneToClient>> listByClient(const QString &clientUuid) const;
    // The client's remaining quantities by discount id (0 for a row whose
    // discount is gone); a later row of the same discount replaces an earlier one.
    QFuture<QMap<int, double>> nPlusOneToClientByClient(const QString &clientUuid) const;

private:
    QString m_uuid;
};
