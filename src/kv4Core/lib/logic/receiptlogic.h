#pragma once

#include "entities/receipt.h"

#include <QFuture>
#include <QString>

// Read questions about one receipt, by its uuid.
class ReceiptLogic
{
public:
    explicit ReceiptLogic(const QString &uuid) : m_uuid(uuid) {}

    // The stored record, or a default one (empty uuid) when none is stored.
    QFuture<Receipt> receipt() const;

private:
    QString m_uuid;
};
