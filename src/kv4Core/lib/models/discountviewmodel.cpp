#include "discountviewmodel.h"

#include <QJsonDocument>

namespace {

enum SourceRole { DiscountViewTypeRole = 258, DiscountViewForEntityRole = 266, DiscountViewDeletedAtRole = 272, DiscountViewScheduleRole = 273 };

// The schedule text as a JSON object, read as Latin-1 bytes; anything that is
// not a JSON object reads as an empty schedule (no restriction).
QJsonObject scheduleObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toLatin1()).object();
}

} // namespace

DiscountViewModel::DiscountViewModel(const QString &entityKind, const QByteArray &descriptionRoleName,
                                     QObject *parent)
    : QSortFilterProxyModel(parent), m_entityKind(entityKind), m_descriptionRoleName(descriptionRoleName)
{
    connect(&m_minuteTimer, &MinuteTimer::timeout, this, &QSortFilterProxyModel::invalidate);
}

DiscountViewModel::~DiscountViewModel()
{
    m_minuteTimer.stop();
}

void DiscountViewModel::startMinuteRefresh()
{
    m_minuteTimer.start();
}

void DiscountViewModel::stopMinuteRefresh()
{
    m_minuteTimer.stop();
}

QHash<int, QByteArray> DiscountViewModel::roleNames() const
{
    return {{257, "id"},
            {258, "type"},
            {259, "name"},
            {260, "percent"},
            {261, "sum"},
            {262, m_descriptionRoleName},
            {263, "entityRole"},
            {264, "entityIoTypeRole"},
            {265, "calcType"},
            {266, "forEntityRole"},
            {267, "isActive"},
            {268, "isDefaultRole"},
            {269, "isStepsRole"},
            {270, "createdAtRole"},
            {271, "updatedAtRole"},
            {272, "deletedAtRole"}};
}

bool DiscountViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    if (source->data(index, DiscountViewTypeRole).toString() != QLatin1String("simple")
        || source->data(index, DiscountViewForEntityRole).toString() != m_entityKind
        || source->data(index, DiscountViewDeletedAtRole).toLongLong() != 0)
        return false;
    return m_schedule.isActiveNow(scheduleObject(source->data(index, DiscountViewScheduleRole).toString()));
}
