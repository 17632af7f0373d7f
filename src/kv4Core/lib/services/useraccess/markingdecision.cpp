/*
 * Decides from an item's stored check statuses whether it holds up payment, and with which text.
 * `markingFailure` first settles the cases that do not depend on the strict or basic mode, then
 * passes the remaining statuses to the strict table or the basic rule. Their verdict is turned
 * into the text to show.
 */
#include "markingdecision.h"

#include "entities/receiptitem.h"

#include <QCoreApplication>
#include <QList>

#include <array>

namespace {

const QString Pending = QStringLiteral("pending");
const QString Success = QStringLiteral("success");
const QString Blocked = QStringLiteral("blocked");
const QString Error = QStringLiteral("error");
const QString Cancel = QStringLiteral("cancel");
const QString Decision = QStringLiteral("decision");

enum class Verdict { Passed, NotPassed, Blocked, Unknown };

// A passed verdict gives the empty text, by which the caller recognises success. The translation
// context is that of `BusinessAccessService`, so these strings are looked up together with its
// own.
QString text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Passed: return QString();
    case Verdict::NotPassed:
        return QCoreApplication::translate("BusinessAccessService", "есть товары не прошедшие проверку");
    case Verdict::Blocked: return QCoreApplication::translate("BusinessAccessService", "есть заблокированные товары");
    case Verdict::Unknown: return QCoreApplication::translate("BusinessAccessService", "неизвестный статус");
    }
    return QString();
}

// One row of the strict table: the statuses of the three services (an empty
// set of LM values stands for any of "blocked", "error" and "cancel"; an empty
// OI for any value).
struct StrictRow
{
    QString rr;
    QList<QString> lm;
    QString oi;
    Verdict verdict;
};

Verdict strict(const QString &rr, const QString &lm, const QString &oi)
{
    // Every check succeeded: fully verified goods pass.
    if (rr == Success && lm == Success && oi == Success)
        return Verdict::Passed;
    static const std::array<StrictRow, 8> rows{{
        {Cancel, {Blocked, Error, Cancel}, QString(), Verdict::NotPassed},
        {Error, {Cancel}, Success, Verdict::NotPassed},
        {Error, {Success}, Success, Verdict::Passed},
        {Success, {Cancel}, Success, Verdict::Passed},
        {Cancel, {Success}, Success, Verdict::Passed},
        {Error, {Success}, Decision, Verdict::Blocked},
        {Success, {Cancel}, Decision, Verdict::Blocked},
        {Cancel, {Success}, Decision, Verdict::Blocked},
    }};
    for (const StrictRow &row : rows) {
        // A null OI cell matches any value. Combinations without a row are refused as unknown:
        // "error", "success", "decision" finds a row and is blocked, but "success", "success",
        // "decision" finds none.
        if (row.rr == rr && row.lm.contains(lm) && (row.oi.isNull() || row.oi == oi))
            return row.verdict;
    }
    return Verdict::Unknown;
}

Verdict basic(const QString &rr, const QString &lm, const QString &oi)
{
    // The reverse of the strict table: only the listed failures refuse and the rest passes.
    // "error", "success", "decision" passes here, though strict mode blocks it.
    if ((rr == Error && lm == Cancel && oi == Success) || lm == Blocked || lm == Error)
        return Verdict::NotPassed;
    return Verdict::Passed;
}

} // namespace

QString markingFailure(const ReceiptItem &item, const QString &mode)
{
    const QString &rr = item.rr_status;
    const QString &lm = item.lmchz_status;
    const QString &oi = item.oism_status;
    const QString &ts = item.tspiot_status;
    if (rr.isEmpty() && lm.isEmpty() && ts.isEmpty() && oi.isEmpty())
        return QString();
    // Comes before the status tests, so even a blocked status does not hold up an item without a
    // code or a point in mode "none".
    if (item.markcode.isEmpty() || mode == QLatin1String("none"))
        return QString();
    // Blocked outranks pending and applies in both modes. This is the only place where a value of
    // `ts` refuses the item; the mode rules do not receive it.
    if (rr == Blocked || ts == Blocked)
        return text(Verdict::Blocked);
    if (rr == Pending || lm == Pending || oi == Pending)
        return QCoreApplication::translate("BusinessAccessService", "есть товары ожидающие проверку");
    if (mode == QLatin1String("strict"))
        return text(strict(rr, lm, oi));
    if (mode == QLatin1String("basic"))
        return text(basic(rr, lm, oi));
    // A mode that is not recognised refuses the item and does not let it through.
    return text(Verdict::Unknown);
}
