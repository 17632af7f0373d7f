#pragma once

#include "entities/receiptitem.h"

#include <QFuture>
#include <QString>

// Read questions about one receipt item, by its uuid.
class ReceiptItemLogic
{
public:
    explicit ReceiptItemLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<ReceiptItem> item() const;

private:
    QString m_uuid;
};
