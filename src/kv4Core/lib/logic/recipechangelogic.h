#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class RecipeChange;

// Read questions about recipe changes: by id, by the held uuid, and the ids of
// the changes of type "change". Removed rows are found like live ones; a
// missing row gives a default recipe change (id 0); a failing statement leaves
// its DBException in the future.
class RecipeChangeLogic
{
public:
    explicit RecipeChangeLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The recipe change with that id; the held uuid plays no part.
    QFuture<RecipeChange> byId(int recipeChangeId) const;
    // The recipe change with the held uuid (exact comparison).
    QFuture<RecipeChange> recipeChange() const;
    // The ids of every recipe change of type "change" (exact), in row order.
    QFuture<QList<int>> listChangeId() const;

private:
    QString m_uuid;
};
