#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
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

// The strict readers of the other values a flow is sent, on the same terms
// (refused with "Неверные данные" and the key as description; a missing
// optional key gives 0 or the empty text).
// An id of the catalogue or the point (menu, discount, legal entity, client,
// recipe): a whole number from 0 to 2^31 - 1.
int id(const QJsonObject &params, const char *key, Need need = Need::Optional);
// A count (guests, days): a whole number from 0 to 2^31 - 1; with
// `textAdmitted` also a text holding such a number in decimal digits.
enum class TextForm { Refused, Admitted };
int count(const QJsonObject &params, const char *key, Need need = Need::Optional,
          TextForm textForm = TextForm::Refused);
// A moment in whole seconds since the epoch, from 0 up to the end of the
// year 9999 (so every stored time is exact in a double and on every peer).
qint64 time(const QJsonObject &params, const char *key, Need need = Need::Optional);
// A uuid: a JSON string; a required one is not empty.
QString uuid(const QJsonObject &params, const char *key, Need need = Need::Optional);
// A list of line uuids: an array of non-empty strings (empty when missing;
// each flow answers an empty list with its own text).
QList<QString> uuids(const QJsonObject &params, const char *key);
} // namespace FlowParams
