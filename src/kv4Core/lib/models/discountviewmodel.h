#pragma once

#include "shared/minutetimer.h"
#include "models/discountschedule.h"

#include <QSortFilterProxyModel>

// The plain discounts (type "simple") for one kind of entity, not removed and
// allowed by their weekly schedule at this moment, over a source that answers
// as DiscountModel does (roles 258 type, 266 entity kind, 272 removal time,
// 273 schedule). The rows are filtered again whenever the source resets; the
// minute refresh, which filters them again at each whole minute, is off until
// the owner starts it.
class DiscountViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    ~DiscountViewModel() override;

    void startMinuteRefresh();
    void stopMinuteRefresh();
    bool minuteRefreshActive() const { return m_minuteTimer.isActive(); }

    QHash<int, QByteArray> roleNames() const override;

protected:
    // `entityKind`: the value of the discount's `for` column it lists;
    // `descriptionRoleName`: the name role 262 carries.
    DiscountViewModel(const QString &entityKind, const QByteArray &descriptionRoleName, QObject *parent);

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DiscountSchedule m_schedule;
    MinuteTimer m_minuteTimer;
    QString m_entityKind;
    QByteArray m_descriptionRoleName;
};
