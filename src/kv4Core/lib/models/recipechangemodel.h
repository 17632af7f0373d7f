#pragma once

#include "entities/recipechange.h"
#include "models/entitylistmodel.h"

#include <QHash>

// Every row of table `recipe_change` (removed ones too), by ascending id, with
// indexes from id and from uuid to row (a key held twice names its last row).
// The receipt calculations look recipe changes up by id from the pool threads.
class RecipeChangeModel : public EntityListModel<RecipeChange>
{
    Q_OBJECT
public:
    explicit RecipeChangeModel(QObject *parent = nullptr);
    ~RecipeChangeModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the recipe change with that id; a default one (id 0) when none has it.
    RecipeChange recipeChangeById(int id) const;
    // A copy of the recipe change with that uuid (exact comparison); a default one when none has it.
    RecipeChange recipeChangeByUuid(const QString &uuid) const;
    // A copy of the recipe change at that row; a default one outside the list.
    RecipeChange recipeChangeAt(int row) const;
    // The row of the first recipe change with that id, scanning from row 0; -1 when none has it.
    int rowOfId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every removed recipe change; the day count is not used and the
    // list keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const RecipeChange &change, int role) const override;
    void indexRows(const QList<RecipeChange> &rows) override;

private:
    QHash<QString, int> m_uuidIndex;
    QHash<int, int> m_idIndex;
};
