#pragma once

#include "entities/syncentityv3.h"

// One rule of a menu group or discount: includes or excludes a category, a menu item or a recipe.
// Its own uuid property is its id.
class MenuGroupRule : public SyncEntityV3Of<MenuGroupRule>
{
    Q_GADGET
    Q_PROPERTY(QString uuid MEMBER uuid)
    Q_PROPERTY(QString owner_uuid MEMBER owner_uuid)
    Q_PROPERTY(QString owner_type MEMBER owner_type)
    Q_PROPERTY(int is_include MEMBER is_include)
    Q_PROPERTY(QString menu_category_uuid MEMBER menu_category_uuid)
    Q_PROPERTY(QString menu_uuid MEMBER menu_uuid)
    Q_PROPERTY(QString recipe_uuid MEMBER recipe_uuid)
    Q_PROPERTY(int created_by MEMBER created_by STORED false)
    Q_PROPERTY(QString deleted_at MEMBER deleted_at)
public:
    QString uuid;
    QString owner_uuid;
    QString owner_type;
    int is_include = 0;
    QString menu_category_uuid;
    QString menu_uuid;
    QString recipe_uuid;
    int created_by = 0;
    QString deleted_at;

    QString tableName() const override;

    void setUuid(const QString &value) { uuid = value; markChanged("uuid"); }
    void setOwnerUuid(const QString &value) { owner_uuid = value; markChanged("owner_uuid"); }
    void setOwnerType(const QString &value) { owner_type = value; markChanged("owner_type"); }
    void setIsInclude(int value) { is_include = value; markChanged("is_include"); }
    void setMenuCategoryUuid(const QString &value) { menu_category_uuid = value; markChanged("menu_category_uuid"); }
    void setMenuUuid(const QString &value) { menu_uuid = value; markChanged("menu_uuid"); }
    void setRecipeUuid(const QString &value) { recipe_uuid = value; markChanged("recipe_uuid"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDeletedAt(const QString &value) { deleted_at = value; markChanged("deleted_at"); }
};
