#pragma once

#include "entities/syncentityv2.h"

// One order of the sales point: where it is served (hall table, shift, client), its number, status,
// flags and discount basis. Equality ignores the change mask; sameContent also ignores the update
// time.
class Order : public SyncEntityV2Of<Order>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(QString client_uuid MEMBER client_uuid)
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(int discount_id MEMBER discount_id)
    Q_PROPERTY(int discount_base_sum MEMBER discount_base_sum)
    Q_PROPERTY(int discount_base_percent MEMBER discount_base_percent)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(int number_guests MEMBER number_guests STORED false)
    Q_PROPERTY(bool is_paid MEMBER is_paid)
    Q_PROPERTY(bool is_closed MEMBER is_closed)
    Q_PROPERTY(bool is_shipped MEMBER is_shipped)
    Q_PROPERTY(bool is_delivery MEMBER is_delivery)
    Q_PROPERTY(bool is_printed_predcheck MEMBER is_printed_predcheck)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString source_type MEMBER source_type)
    Q_PROPERTY(int discount_typed_sum MEMBER discount_typed_sum)
    Q_PROPERTY(qlonglong discount_rule_at MEMBER discount_rule_at)
public:
    int id = 0;
    QString table_uuid;
    QString shift_uuid;
    QString client_uuid;
    QString number;
    qlonglong closed_at = 0;
    qlonglong deleted_at = 0;
    int created_by = 0;
    int discount_id = 0;
    int discount_base_sum = 0;
    int discount_base_percent = 0;
    QString comment;
    int number_guests = 0;
    bool is_paid = false;
    bool is_closed = false;
    bool is_shipped = false;
    bool is_delivery = false;
    bool is_printed_predcheck = false;
    QString status;
    QString source;
    QString source_type;
    // The sum that is the order's receipt rule, typed by staff or the sum
    // of its catalogue discount as it was set (0 for a percent or no rule).
    // `discount_base_sum` says what the receipts took of it, which may be
    // less while the lines are worth less; a line added later takes more, up
    // to this sum. It travels with the row, so every terminal of the point
    // spreads the same rule whatever its own catalogue holds.
    int discount_typed_sum = 0;
    // The version of the receipt rule (`discount_id`, `discount_base_percent`,
    // `discount_typed_sum`, and `discount_base_sum` where it is the rule):
    // the time staff last set or took off the rule, see OrderRule. A merge
    // takes the rule of the later rule version, whichever row wins.
    qlonglong discount_rule_at = 0;

    QString tableName() const override;

    // Every field but updated_at and the change mask.
    bool sameContent(const Order &other) const;
    bool operator==(const Order &other) const;
    // The sum that is the order's receipt rule, or 0: none is kept, a
    // percent is the rule, or the receipts hold more than it (the row was
    // changed where the sum is not known).
    int standingTypedSum() const;

    void setId(int value) { id = value; markChanged("id"); }
    void setTableUuid(const QString &value) { table_uuid = value; markChanged("table_uuid"); }
    void setShiftUuid(const QString &value) { shift_uuid = value; markChanged("shift_uuid"); }
    void setClientUuid(const QString &value) { client_uuid = value; markChanged("client_uuid"); }
    void setNumber(const QString &value) { number = value; markChanged("number"); }
    void setClosedAt(qlonglong value) { closed_at = value; markChanged("closed_at"); }
    void setDeletedAt(qlonglong value) { deleted_at = value; markChanged("deleted_at"); }
    void setCreatedBy(int value) { created_by = value; markChanged("created_by"); }
    void setDiscountId(int value) { discount_id = value; markChanged("discount_id"); }
    void setDiscountBaseSum(int value) { discount_base_sum = value; markChanged("discount_base_sum"); }
    void setDiscountBasePercent(int value) { discount_base_percent = value; markChanged("discount_base_percent"); }
    void setComment(const QString &value) { comment = value; markChanged("comment"); }
    void setNumberGuests(int value) { number_guests = value; markChanged("number_guests"); }
    void setIsPaid(bool value) { is_paid = value; markChanged("is_paid"); }
    void setIsClosed(bool value) { is_closed = value; markChanged("is_closed"); }
    void setIsShipped(bool value) { is_shipped = value; markChanged("is_shipped"); }
    void setIsDelivery(bool value) { is_delivery = value; markChanged("is_delivery"); }
    void setIsPrintedPredcheck(bool value) { is_printed_predcheck = value; markChanged("is_printed_predcheck"); }
    void setStatus(const QString &value) { status = value; markChanged("status"); }
    void setSource(const QString &value) { source = value; markChanged("source"); }
    void setSourceType(const QString &value) { source_type = value; markChanged("source_type"); }
    void setDiscountTypedSum(int value) { discount_typed_sum = value; markChanged("discount_typed_sum"); }
    void setDiscountRuleAt(qlonglong value) { discount_rule_at = value; markChanged("discount_rule_at"); }
};
