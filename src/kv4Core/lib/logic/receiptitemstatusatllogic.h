#pragma once

#include <QFuture>
#include <QString>

class ReceiptItemStatusAt;

// Read questions about the kitchen times of one receipt item, by the uuid of the
// times record (not the item's). It keeps its own copy of that uuid, so it may
// outlive the caller's string.
class ReceiptItemStatusAtlLogic
{
public:
    explicit ReceiptItemStatusAtlLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<ReceiptItemStatusAt> itemStatusAt() const;

private:
    QString m_uuid;
};
