#pragma once

#include "entities/kktpaymentobject.h"
#include "models/entitylistmodel.h"

#include <QHash>

// The fiscal register's payment objects of table `kkt_payment_object`, one
// row per id in ascending id order (rows of one id collapse into the one read
// last). The marking-code checks look objects up by id from the pool threads:
// the lookup reads under the list's lock and a reload swaps the whole list on
// the model's thread, so a reader sees either the old or the new catalogue.
// The table is never purged by this model.
class KktPaymentObjectModel : public EntityListModel<KktPaymentObject>
{
    Q_OBJECT
public:
    explicit KktPaymentObjectModel(QObject *parent = nullptr);
    ~KktPaymentObjectModel() override;

    // A copy of the object with that id; an invalid object (id 0) when there is none.
    KktPaymentObject kktPaymentObjectById(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Finishes at once; the catalogue is kept whole.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const KktPaymentObject &object, int role) const override;
    void indexRows(const QList<KktPaymentObject> &rows) override;

private:
    QHash<int, int> m_rowById;
};
