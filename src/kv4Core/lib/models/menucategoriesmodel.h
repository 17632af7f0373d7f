#pragma once

#include "entities/menucategories.h"
#include "models/entitylistmodel.h"

// The live menu categories that have something to show (a menu row, or a live
// child category), by sort position (none last), then id.
class MenuCategoriesModel : public EntityListModel<MenuCategories>
{
    Q_OBJECT
public:
    explicit MenuCategoriesModel(QObject *parent = nullptr);
    ~MenuCategoriesModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the category at that row; a default one outside the list.
    MenuCategories categoryAt(int row) const;
    // A copy of the first category with that id; a default one when none has it.
    MenuCategories categoryById(int id) const;
    // Copies of the categories whose parent is `parentId`, in list order.
    QList<MenuCategories> childCategories(int parentId) const;
    // The ids below the category, found in one pass over the list: a category
    // listed before its parent is not found.
    QList<int> descendantIds(int id) const;
    // The parent of the first category with that id; 0 when none has it.
    int parentIdOf(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed categories no menu row names; the day count is not
    // used and the list keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const MenuCategories &category, int role) const override;
};
