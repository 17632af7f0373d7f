#pragma once

#include "entities/syncentityv2.h"

// One menu item: what is sold at which price, its catalogue data, the stop list and the favourites.
// It keeps its own creation and update times; the table is keyed by id.
class Menu : public SyncEntityV2Of<Menu>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(int category_id MEMBER category_id)
    Q_PROPERTY(QString legal_entity_uuid MEMBER legal_entity_uuid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString vat MEMBER vat)
    Q_PROPERTY(QString taxation MEMBER taxation)
    Q_PROPERTY(int price MEMBER price STORED false)
    Q_PROPERTY(bool is_bulk MEMBER is_bulk STORED false)
    Q_PROPERTY(bool is_active MEMBER is_active STORED false)
    Q_PROPERTY(bool is_free_price MEMBER is_free_price STORED false)
    Q_PROPERTY(int sort_position MEMBER sort_position STORED false)
    Q_PROPERTY(int nomenclature_id MEMBER nomenclature_id)
    Q_PROPERTY(int department_id MEMBER department_id)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString icon_color MEMBER icon_color)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString compound MEMBER compound)
    Q_PROPERTY(QString allergens MEMBER allergens)
    Q_PROPERTY(double carbohydrate MEMBER carbohydrate)
    Q_PROPERTY(double fat MEMBER fat)
    Q_PROPERTY(double protein MEMBER protein)
    Q_PROPERTY(double kilocalories MEMBER kilocalories)
    Q_PROPERTY(QString measurement MEMBER measurement)
    Q_PROPERTY(int measurement_code MEMBER measurement_code)
    Q_PROPERTY(int kkt_payment_object_id MEMBER kkt_payment_object_id)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at)
    Q_PROPERTY(qlonglong created_at MEMBER created_at)
    Q_PROPERTY(bool is_favorite MEMBER is_favorite STORED false)
    Q_PROPERTY(int favorite_by MEMBER favorite_by)
    Q_PROPERTY(qlonglong favorite_at MEMBER favorite_at)
    Q_PROPERTY(bool is_stopped MEMBER is_stopped STORED false)
    Q_PROPERTY(int stopped_by MEMBER stopped_by)
    Q_PROPERTY(qlonglong stopped_at MEMBER stopped_at)
    Q_PROPERTY(QString stopped_comment MEMBER stopped_comment)
    Q_PROPERTY(QString background_color MEMBER background_color)
    Q_PROPERTY(double max_discount_percent MEMBER max_discount_percent STORED false)
    Q_PROPERTY(double max_expense_bonus_percent MEMBER max_expense_bonus_percent STORED false)
    Q_PROPERTY(double max_replenishment_bonus_percent MEMBER max_replenishment_bonus_percent STORED false)
    Q_PROPERTY(bool is_age_restricted MEMBER is_age_restricted STORED false)
public:
    int id = 0;
    int category_id = 0;
    QString legal_entity_uuid;
    QString name;
    QString vat;
    QString taxation;
    int price = 0;
    bool is_bulk = false;
    bool is_active = false;
    bool is_free_price = false;
    int sort_position = 0;
    int nomenclature_id = 0;
    int department_id = 0;
    QString image;
    QString icon;
    QString icon_color;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0;
    double fat = 0;
    double protein = 0;
    double kilocalories = 0;
    QString measurement;
    int measurement_code = 0;
    int kkt_payment_object_id = 0;
    qlonglong deleted_at = 0;
    qlonglong updated_at = 0;
    qlonglong created_at = 0;
    bool is_favorite = false;
    int favorite_by = 0;
    qlonglong favorite_at = 0;
    bool is_stopped = false;
    int stopped_by = 0;
    qlonglong stopped_at = 0;
    QString stopped_comment;
    QString background_color;
    double max_discount_percent = 100.0;
    double max_expense_bonus_percent = 100.0;
    double max_replenishment_bonus_percent = 100.0;
    bool is_age_restricted = false;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    // The generic walk's two steps (SyncEntityV2::rowColumns and fromSqlRow),
    // read straight into the members: the same menu, without a meta-property
    // write per field. The menu list is read through them.
    QList<int> rowColumns(const QSqlRecord &record) const;
    void fromSqlRow(const QSqlQuery &query, const QList<int> &columns);

    void setId(int value) { id = value; markChanged("id"); }
    void setCategoryId(int value) { category_id = value; markChanged("category_id"); }
    void setLegalEntityUuid(const QString &value) { legal_entity_uuid = value; markChanged("legal_entity_uuid"); }
    void setName(const QString &value) { name = value; markChanged("name"); }
    void setVat(const QString &value) { vat = value; markChanged("vat"); }
    void setTaxation(const QString &value) { taxation = value; markChanged("taxation"); }
    void setPrice(int value) { price = value; markChanged("price"); }
    void setIsBulk(bool value) { is_bulk = value; markChanged("is_bulk"); }
    void setIsActive(bool value) { is_active = value; markChanged("is_active"); }
    void setIsFreePrice(bool value) { is_free_price = value; markChanged("is_free_price"); }
    void setSortPosition(int value) { sort_position = value; markChanged("sort_position"); }
    void setNomenclatureId(int value) { nomenclature_id = value; markChanged("nomenclature_id"); }
    void setDepartmentId(int value) { department_id = value; markChanged("department_id"); }
    void setImage(const QString &value) { image = value; markChanged("image"); }
    void setIcon(const QString &value) { icon = value; markChanged("icon"); }
    void setIconColor(const QString &value) { icon_color = value; markChanged("icon_color"); }
    void setDescription(const QString &value) { description = value; markChanged("description"); }
    void setCompound(const QString &value) { compound = value; markChanged("compound"); }
    void setAllergens(const QString &value) { allergens = value; markChanged("allergens"); }
    void setCarbohydrate(double value) { carbohydrate = value; markChanged("carbohydrate"); }
    void setFat(double value) { fat = value; markChanged("fat"); }
    void setProtein(double value) { protein = value; markChanged("protein"); }
    void setKilocalories(double value) { kilocalories = value; markChanged("kilocalories"); }
    void setMeasurement(const QString &value) { measurement = value; markChanged("measurement"); }
    void setMeasurementCode(int value) { measurement_code = value; markChanged("measurement_code"); }
    void setKktPaymentObjectId(int value) { kkt_payment_object_id = value; markChanged("kkt_payment_object_id"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
    void setUpdatedAt(qlonglong value) { updated_at = value; markChanged("updated_at"); }
    void setCreatedAt(qlonglong value) { created_at = value; markChanged("created_at"); }
    void setIsFavorite(bool value) { is_favorite = value; markChanged("is_favorite"); }
    void setFavoriteBy(int value) { favorite_by = value; markChanged("favorite_by"); }
    void setFavoriteAt(qlonglong value) { favorite_at = value; markChanged("favorite_at"); }
    void setIsStopped(bool value) { is_stopped = value; markChanged("is_stopped"); }
    void setStoppedBy(int value) { stopped_by = value; markChanged("stopped_by"); }
    void setStoppedAt(qlonglong value) { stopped_at = value; markChanged("stopped_at"); }
    void setStoppedComment(const QString &value) { stopped_comment = value; markChanged("stopped_comment"); }
    void setBackgroundColor(const QString &value) { background_color = value; markChanged("background_color"); }
    void setMaxDiscountPercent(double value) { max_discount_percent = value; markChanged("max_discount_percent"); }
    void setMaxExpenseBonusPercent(double value) { max_expense_bonus_percent = value; markChanged("max_expense_bonus_percent"); }
    void setMaxReplenishmentBonusPercent(double value) { max_replenishment_bonus_percent = value; markChanged("max_replenishment_bonus_percent"); }
    void setIsAgeRestricted(bool value) { is_age_restricted = value; markChanged("is_age_restricted"); }
};

// A menu holds texts and numbers only: a list of them may move its rows in
// memory as bytes when it grows (the menu list is built row by row).
Q_DECLARE_TYPEINFO(Menu, Q_RELOCATABLE_TYPE);
