/*
 * Holds a line of a manual receipt as public members that are also Qt properties. The setters
 * write the member and call markChanged with the property's name; writing the member itself skips
 * the call.
 */
#pragma once

#include "entities/syncentityv3.h"

// One line of a manual receipt: goods, whole quantity, price, total and VAT rate. Times are text.
class ReceiptManualItem : public SyncEntityV3Of<ReceiptManualItem>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString receipt_manual_uuid MEMBER receipt_manual_uuid)
    Q_PROPERTY(QString nomenclature_uuid MEMBER nomenclature_uuid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int quantity MEMBER quantity STORED false)
    Q_PROPERTY(int price MEMBER price STORED false)
    Q_PROPERTY(int total MEMBER total STORED false)
    Q_PROPERTY(QString vat MEMBER vat)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    int id = 0;
    QString receipt_manual_uuid;
    QString nomenclature_uuid;
    QString name;
    // An int, so a fraction passed to setQuantity is cut off by the implicit conversion: 1.5
    // becomes 1.
    int quantity = 0;
    int price = 0;
    // Not worked out from price and quantity: after setPrice(100) and setQuantity(3) on a new line
    // it is still 0 until setTotal(300) is called.
    int total = 0;
    QString vat;
    int created_by = 0;
    QString deleted_at;

    QString tableName() const override;

    void setId(int value) { id = value; markChanged("id"); }
    void setReceiptManualUuid(const QString &value) { receipt_manual_uuid = value; markChanged("receipt_manual_uuid"); }
    void setNomenclatureUuid(const QString &value) { nomenclature_uuid = value; markChanged("nomenclature_uuid"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setQuantity(int value) { quantity = value; markChanged("quantity"); }
    void setPrice(int value) { price = value; markChanged("price"); }
    void setTotal(int value) { total = value; markChanged("total"); }
    void setVat(const QString &value) { vat = value; markChanged("vat"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
