#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A flow parameter read as the flows run by name read them: text only
// from a JSON string, whole numbers only from a JSON number with no fraction.
namespace FlowParams {
QString text(const QJsonObject &params, const char *key);
int whole(const QJsonObject &params, const char *key);
int wholeValue(const QJsonValue &value);
qint64 seconds(const QJsonObject &params, const char *key);

// The strict readers of typed values: money in minor units, a percent, a
// quantity. Each takes a finite JSON number in the range its field holds and
// throws TextException("Неверные данные", key) for anything else: null (a
// screen's empty field arrives so), text, a boolean, a fraction of a minor
// unit, a negative value unless `sign` admits it, and a missing key unless it
// is optional (then 0). Flows read them before their transaction opens, so
// a refused value writes and journals nothing.
enum class Need { Required, Optional };
enum class Sign { NonNegative, Any };
// Whole minor units that an int money field holds.
int money(const QJsonObject &params, const char *key, Need need = Need::Required, Sign sign = Sign::NonNegative);
// A typed percent in hundredths of a percent: multiplied by 100 and truncated
// (12.5 gives 1250); a percent above 100 is taken as 100.
int percent(const QJsonObject &params, const char *key, Need need = Need::Required, Sign sign = Sign::NonNegative);
// A quantity taken to six decimals: one the amounts cannot be computed from
// exactly, or one that is not 0 but is 0 at six decimals (1e-7), is refused.
double quantity(const QJsonObject &params, const char *key, Need need = Need::Required,
                Sign sign = Sign::NonNegative);
} // namespace FlowParams
