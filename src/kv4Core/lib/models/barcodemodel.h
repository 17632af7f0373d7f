#pragma once

#include "entities/barcode.h"
#include "models/barcodelookup.h"
#include "models/entitylistmodel.h"

class MarkCode;

// One entry per distinct live barcode text of table `barcode`, by ascending
// smallest id, each naming the menu position it sells. A scanned code is
// looked up without a query: each entry's code is parsed once per reload and
// indexed by the product it names (BarcodeLookup), so a lookup costs about the
// same at 500 or at 50,000 barcodes and gives the first matching entry in list order.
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
    // The first entry of each product, kept apart from the shown rows.
    BarcodeLookup m_lookup;
};
