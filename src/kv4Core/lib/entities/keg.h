#pragma once

#include "entities/syncentityv2.h"

// One keg: the menu item it pours, its volume and the volume taken, its tap, its marking code and
// check result, and its dates.
class Keg : public SyncEntityV2Of<Keg>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(int menu_id MEMBER menu_id STORED false)
    Q_PROPERTY(int nomenclature_id MEMBER nomenclature_id STORED false)
    Q_PROPERTY(double quantity MEMBER quantity)
    Q_PROPERTY(double used_quantity MEMBER used_quantity)
    Q_PROPERTY(QString tap_id MEMBER tap_id)
    Q_PROPERTY(QString markcode MEMBER markcode)
    Q_PROPERTY(QString rr_status MEMBER rr_status)
    Q_PROPERTY(QString rr_description MEMBER rr_description)
    Q_PROPERTY(qlonglong produced_at MEMBER produced_at)
    Q_PROPERTY(qlonglong opened_at MEMBER opened_at)
    Q_PROPERTY(qlonglong expired_at MEMBER expired_at)
    Q_PROPERTY(qlonglong rotted_at MEMBER rotted_at)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
public:
    int id = 0;
    int menu_id = 0;
    int nomenclature_id = 0;
    double quantity = 0;
    double used_quantity = 0;
    QString tap_id;
    QString markcode;
    QString rr_status;
    QString rr_description;
    qlonglong produced_at = 0;
    qlonglong opened_at = 0;
    qlonglong expired_at = 0;
    qlonglong rotted_at = 0;
    int created_by = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;

    // Keg volumes are litres held as doubles: they are compared and added in
    // whole millilitres, so 0.1 + 0.2 is exactly 0.3 and ninety-nine pours of
    // 0.3 from 30 leave exactly 0.3. A volume that is not a number is 0 ml.
    static qint64 millilitres(double litres);
    // Whether `volume` more still fits in the keg besides what is used.
    bool holds(double volume) const;
    // The used volume once `volume` more is taken, to the millilitre.
    double usedWith(double volume) const;
    // `litres` to the millilitre, as a keg action records what it took, so
    // the actions of a keg add up to its used volume.
    static double toMillilitre(double litres);

    void setId(int value) { id = value; markChanged("id"); }
    void setMenuId(int value) { menu_id = value; markChanged("menu_id"); }
    void setNomenclatureId(int value) { nomenclature_id = value; markChanged("nomenclature_id"); }
    void setQuantity(double value) { quantity = value; markChanged("quantity"); }
    void setUsedQuantity(double value) { used_quantity = value; markChanged("used_quantity"); }
    void setTapId(const QString &value) { tap_id = value; markChanged("tap_id"); }
    void setMarkcode(const QString &value) { markcode = value; markChanged("markcode"); }
    void setRrStatus(const QString &value) { rr_status = value; markChanged("rr_status"); }
    void setRrDescription(const QString &value) { rr_description = value; markChanged("rr_description"); }
    void setProducedAt(qlonglong value) { produced_at = value; markChanged("produced_at"); }
    void setOpenedAt(qlonglong value) { opened_at = value; markChanged("opened_at"); }
    void setExpiredAt(qlonglong value) { expired_at = value; markChanged("expired_at"); }
    void setRottedAt(qlonglong value) { rotted_at = value; markChanged("rotted_at"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
};
