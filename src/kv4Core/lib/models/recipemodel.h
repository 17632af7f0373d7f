#pragma once

#include "entities/recipe.h"
#include "models/entitylistmodel.h"

// Every row of table `recipe` (removed ones too), by ascending id.
class RecipeModel : public EntityListModel<Recipe>
{
    Q_OBJECT
public:
    explicit RecipeModel(QObject *parent = nullptr);
    ~RecipeModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first recipe with that id; a default recipe (id 0) when none has it.
    Recipe recipeById(int id) const;
    // A copy of the first recipe with that uuid (exact comparison); a default recipe when none has it.
    Recipe recipeByUuid(const QString &uuid) const;
    // The row of the first recipe with that id; -1 when none has it.
    int rowOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed recipe; the day count is not used and the list
    // keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Recipe &recipe, int role) const override;
};
