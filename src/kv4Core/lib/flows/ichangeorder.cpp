#include "ichangeorder.h"

#include "appcore/appenv.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/writeandjournal.h"
#include "logic/currentrows.h"
#include "logic/logicservice.h"
#include "repos/versionclock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const QString ShiftWithoutDeleted = QStringLiteral("shift_without_deleted");
const QString ShiftWithDeleted = QStringLiteral("shift_with_deleted");
const QString PointWithDeleted = QStringLiteral("point_with_deleted");
const QString Loop100WithoutDeleted = QStringLiteral("loop_100_without_deleted");
const QString Loop100WithDeleted = QStringLiteral("loop_100_with_deleted");
constexpr int LoopLength = 100;

// The digits of an order number as an int; 0 when there are none or too many.
int numberValue(const QString &number)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    QString digits = number;
    digits.remove(nonDigits);
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

IChangeOrder::IChangeOrder(AppEnv *env, const AppServices &services, FlowRequest request, QString logName)
    : IFlow(env, services, std::move(request), std::move(logName))
{
}

IChangeOrder::~IChangeOrder() = default;

void IChangeOrder::removeOrderReceipts(const QString &orderUuid)
{
    const qint64 now = VersionClock::now();
    QList<Receipt> receipts = logicService->orderLogic(orderUuid).receiptsWithoutShift().result();
    QList<ReceiptItem> items;
    for (Receipt &receipt : receipts) {
        QList<ReceiptItem> receiptItems = logicService->receiptLogic(receipt.uuid).items().result();
        for (ReceiptItem &item : receiptItems) {
            item.setDeletedAt(now);
        }
        items << receiptItems;
        receipt.setDeletedAt(now);
    }
    writeAndJournal(env->syncModel, items);
    writeAndJournal(env->syncModel, receipts);
}

QString IChangeOrder::nextOrderNumber()
{
    QString mode = env->pointConfig.get().type_numbering_orders;
    if (mode.isEmpty()) // no point document read yet
        mode = ShiftWithoutDeleted;
    const bool inShift = mode == ShiftWithoutDeleted || mode == ShiftWithDeleted;
    const bool withDeleted = mode == PointWithDeleted || mode == Loop100WithDeleted || mode == ShiftWithDeleted;
    const QString shiftUuid = CurrentRows::generalShift().uuidValue();
    const QString last = logicService->shiftLogic(shiftUuid).maxOrderNumber(withDeleted, inShift).result();
    const int n = numberValue(last);
    const bool loop = mode == Loop100WithoutDeleted || mode == Loop100WithDeleted;
    if (loop && n >= LoopLength)
        return QStringLiteral("1");
    return QString::number(qint64(n) + 1);
}
