#pragma once

#include "entities/menu.h"
#include "models/entitylistmodel.h"

#include <QHash>

// The active, not removed menu positions of table `menu`, by sort position
// (none last), then id, with an index from id to row. The receipt
// calculations look positions up by id from the pool threads; the stop-list
// and favourite flows save one position at a time through `insert`.
//
// Roles are numbered from Qt::UserRole + 1 and carry no names; role 261 gives
// the table name "menu" for every row.
class MenuModel : public EntityListModel<Menu>
{
    Q_OBJECT
public:
    explicit MenuModel(QObject *parent = nullptr);
    ~MenuModel() override;

    // A copy of the position with that id; a default one (id 0) when the list has none.
    Menu menuById(int id) const;
    // A copy of the position at that row; a default one outside the list.
    Menu menuAt(int row) const;

    // Stores the position (every column; a stored row with its id is
    // replaced), then, once committed, places it in the list on the model's
    // thread, as one reset: a removed position leaves the list, a listed one
    // is replaced in place, any other is appended. A reload that started
    // before it never takes it back (see EntityListModel). Called on a pool
    // thread, the write runs at once inside that thread's transaction, and a
    // rollback leaves the list as it was. A failed write is logged
    // ("[MODEL][MENU] op=save ...") and the future fails with the same
    // exception; the list is left as it was. Not callable from QML.
    VoidFuture insert(const Menu &menu);

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed positions no receipt item names; the day count is
    // not used and the list keeps its rows until the next update.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Menu &menu, int role) const override;
    void indexRows(const QList<Menu> &rows) override;

private:
    // Puts a stored position into the list.
    static void place(QList<Menu> &rows, const Menu &menu);

    QHash<int, int> m_idIndex;
};
