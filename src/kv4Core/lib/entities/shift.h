/*
 * Holds a shift's fields as Qt properties, which the generic sync operations walk to build
 * columns, bound values and JSON. The uuid stays in the base class, while the creation and update
 * times live here and are found through their properties. Setters store a value and mark its
 * property, so that changedJson() can report it.
 */
#pragma once

#include "entities/syncentityv2.h"

// One cash shift: the general shift of the sales point or the personal shift of one user, with the
// amounts and comments of its opening and closing. It keeps its own creation and update times.
class Shift : public SyncEntityV2Of<Shift>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString parent_uuid MEMBER parent_uuid)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString created_comment MEMBER created_comment)
    Q_PROPERTY(QString closed_comment MEMBER closed_comment)
    Q_PROPERTY(int created_amount MEMBER created_amount STORED false)
    Q_PROPERTY(int closed_amount MEMBER closed_amount STORED false)
    Q_PROPERTY(int number MEMBER number STORED false)
    Q_PROPERTY(int user_id MEMBER user_id STORED false)
    Q_PROPERTY(bool is_fiscal MEMBER is_fiscal)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(qlonglong created_at MEMBER created_at)
    Q_PROPERTY(qlonglong updated_at MEMBER updated_at)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at)
public:
    int id = 0;
    QString parent_uuid;
    QString type;
    QString created_comment;
    QString closed_comment;
    int created_amount = 0;
    int closed_amount = 0;
    int number = 0;
    int user_id = 0;
    bool is_fiscal = false;
    int created_by = 0;
    // Base reads and writes of created_at reach this member, because an entity's own property
    // takes precedence over the base field of that name.
    qlonglong created_at = 0;
    qlonglong updated_at = 0;
    // Zero until a closing time is set. A new object has created_at 0 and closed_at 0, so isOpen()
    // is false; created_at 1000 with closed_at 0 makes it true.
    qlonglong closed_at = 0;

    QString tableName() const override;

    // Opened and not closed.
    bool isOpen() const { return closed_at == 0 && created_at != 0; }

    // The string must match the Q_PROPERTY name exactly: markChanged() ignores a name it cannot
    // find, and the change would go unmarked.
    void setId(int value) { id = value; markChanged("id"); }
    void setParentUuid(const QString &value) { parent_uuid = value; markChanged("parent_uuid"); }
    void setType(const QString &value) { type = value; markChanged("type"); }
    void setCreatedComment(const QString &value) { created_comment = value; markChanged("created_comment"); }
    void setClosedComment(const QString &value) { closed_comment = value; markChanged("closed_comment"); }
    void setCreatedAmount(int value) { created_amount = value; markChanged("created_amount"); }
    void setClosedAmount(int value) { closed_amount = value; markChanged("closed_amount"); }
    void setNumber(int value) { number = value; markChanged("number"); }
    void setUserId(int value) { user_id = value; markChanged("user_id"); }
    void setIsFiscal(bool value) { is_fiscal = value; markChanged("is_fiscal"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setCreatedAt(qlonglong value) { created_at = value; markChanged("created_at"); }
    // No other setter here moves this time forward, so the caller sets it along with a change.
    void setUpdatedAt(qlonglong value) { updated_at = value; markChanged("updated_at"); }
    void setClosedAt(qlonglong value) { closed_at = value; markChanged("closed_at"); }
};
