#pragma once

#include "entities/barcode.h"
#include "models/entitylistmodel.h"

#include <QHash>

class MarkCode;

// One entry per distinct live barcode text of table `barcode`, by ascending
// smallest id, each naming the menu position it sells. A scanned code is
// looked up without a query: each entry's code is parsed once per reload and
// indexed by the product it names, so a lookup costs the same at 500 or at
// 50,000 barcodes and gives the first matching entry in list order.
class BarcodeModel : public EntityListModel<Barcode>
{
    Q_OBJECT
public:
    explicit BarcodeModel(QObject *parent = nullptr);
    ~BarcodeModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first entry, in list order, of the same product as the
    // scanned code (MarkCode::sameProduct); a default barcode (id 0) when none is.
    Barcode barcodeByCode(const MarkCode &code) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed barcode row (the list never holds them); the day count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Barcode &barcode, int role) const override;
    void indexRows(const QList<Barcode> &rows) override;

private:
    // The first entry of each product (MarkCode::productKey), a copy sharing
    // the list's data. A key of digits is held as a number, so a lookup reads
    // no key text; any other key by its text.
    QHash<quint64, Barcode> m_byNumericProduct;
    QHash<QByteArray, Barcode> m_byProduct;
};
