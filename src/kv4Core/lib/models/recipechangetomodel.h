#pragma once

#include "entities/recipechangeto.h"
#include "models/entitylistmodel.h"

#include <QHash>

// Every row of table `recipe_change_to` (removed ones too), by ascending id,
// with an index from id to row (an id held twice names its last row). The
// receipt calculations look options up by id from the pool threads.
class RecipeChangeToModel : public EntityListModel<RecipeChangeTo>
{
    Q_OBJECT
public:
    explicit RecipeChangeToModel(QObject *parent = nullptr);
    ~RecipeChangeToModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the option with that id; a default one (id 0) when none has it.
    RecipeChangeTo recipeChangeToById(int id) const;
    // A copy of the option at that row; a default one outside the list.
    RecipeChangeTo recipeChangeToAt(int row) const;
    // The row of the first option with that id, scanning from row 0; -1 when none has it.
    int rowOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed option; the day count is not used and the list
    // keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const RecipeChangeTo &option, int role) const override;
    void indexRows(const QList<RecipeChangeTo> &rows) override;

private:
    QHash<int, int> m_idIndex;
};
