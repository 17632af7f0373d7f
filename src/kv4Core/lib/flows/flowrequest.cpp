#include "flowrequest.h"

#include "shared/keybound.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <cstring>

using Kind = FlowKey::Kind;

namespace {

FlowKey key(const char *name, Kind kind, FlowKey::Need need = FlowKey::Need::Optional)
{
    FlowKey declared;
    declared.name = name;
    declared.kind = kind;
    declared.need = need;
    return declared;
}

[[noreturn]] void refuse(const char *key, const char *why = nullptr)
{
    QString description = QString::fromLatin1(key);
    if (why)
        description += QStringLiteral(": ") + QString::fromUtf8(why);
    throw TextException(QCoreApplication::translate("FlowParams", "Неверные данные"), description);
}

// A text of a text-like kind: a JSON string, or nothing for an optional key
// that is missing; a required one is not empty; none is longer than the bound.
QString textValue(const QJsonObject &values, const FlowKey &key)
{
    const QJsonValue value = values.value(QLatin1String(key.name));
    if (value.isUndefined() && key.need == FlowKey::Need::Optional)
        return QString();
    if (!value.isString() || (key.need == FlowKey::Need::Required && value.toString().isEmpty()))
        refuse(key.name);
    if (value.toString().size() > FlowKey::MaxTextLength)
        refuse(key.name, "слишком длинный");
    return value.toString();
}

// Whether every text within the value, member names included, is well-formed
// UTF-16 (no surrogate without its pair), as storing and sending it needs.
bool wellFormed(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().isValidUtf16();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue &element) { return wellFormed(element); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.key().isValidUtf16() || !wellFormed(it.value()))
                return false;
        }
    }
    return true;
}

// A list of ids: an array of whole numbers each an id (empty when missing).
QList<int> idList(const QJsonObject &values, const char *key)
{
    const QJsonValue value = values.value(QLatin1String(key));
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        refuse(key);
    QList<int> out;
    for (const QJsonValue &element : value.toArray())
        out << FlowParams::id(QJsonObject{{QLatin1String(key), element}}, key, FlowParams::Need::Required);
    return out;
}

// Reads the key by its kind; the value is thrown away by `check`.
void readAs(const QJsonObject &values, const FlowKey &key)
{
    const QJsonValue value = values.value(QLatin1String(key.name));
    if (!wellFormed(value))
        refuse(key.name, "текст не в UTF-16");
    switch (key.kind) {
    case Kind::Money: FlowParams::money(values, key.name, key.need, key.sign); return;
    case Kind::Percent: FlowParams::percent(values, key.name, key.need, key.sign); return;
    case Kind::Quantity: FlowParams::quantity(values, key.name, key.need, key.sign); return;
    case Kind::Id: FlowParams::id(values, key.name, key.need); return;
    case Kind::Moment: FlowParams::time(values, key.name, key.need); return;
    case Kind::Count: FlowParams::count(values, key.name, key.need, key.textForm); return;
    case Kind::Uuid:
        // A key that names an order, a line or a receipt names one when sent.
        if (key.names != FlowKey::Names::Nothing && value.isString() && value.toString().isEmpty())
            refuse(key.name);
        if (value.toString().size() > MaxKeyLength)
            refuse(key.name, "слишком длинный");
        FlowParams::uuid(values, key.name, key.need);
        return;
    case Kind::UuidList:
        if (key.need == FlowKey::Need::Required && value.isUndefined())
            refuse(key.name);
        for (const QString &uuid : FlowParams::uuids(values, key.name)) {
            if (uuid.size() > MaxKeyLength)
                refuse(key.name, "слишком длинный");
        }
        return;
    case Kind::MoneyOrPercent:
        if (values.value(QLatin1String(key.decidedBy)).toString() == QLatin1String("percent"))
            FlowParams::percent(values, key.name, key.need, key.sign);
        else
            FlowParams::money(values, key.name, key.need, key.sign);
        return;
    case Kind::IdList:
        if (key.need == FlowKey::Need::Required && value.isUndefined())
            refuse(key.name);
        idList(values, key.name);
        return;
    case Kind::Text: textValue(values, key); return;
    case Kind::Choice: {
        const QString text = textValue(values, key);
        if (!value.isUndefined() && !key.choices.contains(text))
            refuse(key.name);
        return;
    }
    case Kind::Flag:
        if (!value.isUndefined() && !value.isBool())
            refuse(key.name);
        return;
    case Kind::Structure:
        if (!value.isUndefined())
            key.structure(value, key.name);
        return;
    }
}

} // namespace

namespace {

FlowKey signedKey(const char *name, Kind kind, FlowKey::Need need, FlowKey::Sign sign)
{
    FlowKey declared = key(name, kind, need);
    declared.sign = sign;
    return declared;
}

} // namespace

FlowKey FlowKey::money(const char *name, Need need, Sign sign) { return signedKey(name, Kind::Money, need, sign); }
FlowKey FlowKey::percent(const char *name, Need need, Sign sign) { return signedKey(name, Kind::Percent, need, sign); }
FlowKey FlowKey::quantity(const char *name, Need need, Sign sign) { return signedKey(name, Kind::Quantity, need, sign); }

FlowKey FlowKey::id(const char *name, Need need) { return key(name, Kind::Id, need); }
FlowKey FlowKey::moment(const char *name, Need need) { return key(name, Kind::Moment, need); }
FlowKey FlowKey::count(const char *name, Need need, FlowParams::TextForm textForm)
{
    FlowKey declared = key(name, Kind::Count, need);
    declared.textForm = textForm;
    return declared;
}

FlowKey FlowKey::uuid(const char *name, Need need, Names names)
{
    FlowKey declared = key(name, Kind::Uuid, need);
    declared.names = names;
    return declared;
}

FlowKey FlowKey::uuids(const char *name, Names names)
{
    FlowKey declared = key(name, Kind::UuidList);
    declared.names = names;
    return declared;
}

FlowKey FlowKey::ids(const char *name) { return key(name, Kind::IdList); }

FlowKey FlowKey::moneyOrPercent(const char *name, const char *decidedBy)
{
    FlowKey declared = key(name, Kind::MoneyOrPercent, Need::Required);
    declared.sign = Sign::Any;
    declared.decidedBy = decidedBy;
    return declared;
}

FlowKey FlowKey::choice(const char *name, QStringList choices, Need need)
{
    FlowKey declared = key(name, Kind::Choice, need);
    declared.choices = std::move(choices);
    return declared;
}

FlowKey FlowKey::text(const char *name, Need need) { return key(name, Kind::Text, need); }
FlowKey FlowKey::flag(const char *name) { return key(name, Kind::Flag); }

FlowKey FlowKey::nested(const char *name, std::function<void(const QJsonValue &, const char *)> check)
{
    FlowKey declared = key(name, Kind::Structure);
    declared.structure = std::move(check);
    return declared;
}

FlowKey FlowKey::object(const char *name, std::vector<FlowKey> keys)
{
    FlowKey declared = key(name, Kind::Structure);
    declared.parts = keys;
    declared.structure = [keys](const QJsonValue &value, const char *key) {
        if (!value.isObject())
            refuse(key);
        FlowRequest(value.toObject(), FlowKeys(keys.begin(), keys.end())).check();
    };
    return declared;
}

FlowRequest::FlowRequest(QJsonObject values, FlowKeys keys) : m_values(std::move(values)), m_keys(std::move(keys)) {}

void FlowRequest::check() const
{
    for (const FlowKey &key : m_keys)
        readAs(m_values, key);
}

const FlowKey &FlowRequest::declared(const char *key, Kind kind) const
{
    for (const FlowKey &declared : m_keys)
        if (std::strcmp(declared.name, key) == 0) {
            if (declared.kind != kind)
                refuse(key, "прочитан не по своему виду");
            return declared;
        }
    refuse(key, "не объявлен");
}

bool FlowRequest::has(const char *key) const
{
    for (const FlowKey &declared : m_keys)
        if (std::strcmp(declared.name, key) == 0)
            return m_values.contains(QLatin1String(key));
    refuse(key, "не объявлен");
}

int FlowRequest::money(const char *key) const
{
    const FlowKey &k = declared(key, Kind::Money);
    return FlowParams::money(m_values, key, k.need, k.sign);
}

int FlowRequest::percent(const char *key) const
{
    const FlowKey &k = declared(key, Kind::Percent);
    return FlowParams::percent(m_values, key, k.need, k.sign);
}

double FlowRequest::quantity(const char *key) const
{
    const FlowKey &k = declared(key, Kind::Quantity);
    return FlowParams::quantity(m_values, key, k.need, k.sign);
}

int FlowRequest::id(const char *key) const { return FlowParams::id(m_values, key, declared(key, Kind::Id).need); }

qint64 FlowRequest::moment(const char *key) const
{
    return FlowParams::time(m_values, key, declared(key, Kind::Moment).need);
}

int FlowRequest::count(const char *key) const
{
    const FlowKey &k = declared(key, Kind::Count);
    return FlowParams::count(m_values, key, k.need, k.textForm);
}

QString FlowRequest::uuid(const char *key) const
{
    return FlowParams::uuid(m_values, key, declared(key, Kind::Uuid).need);
}

QList<QString> FlowRequest::uuids(const char *key) const
{
    declared(key, Kind::UuidList);
    return FlowParams::uuids(m_values, key);
}

QList<int> FlowRequest::ids(const char *key) const
{
    declared(key, Kind::IdList);
    return idList(m_values, key);
}

int FlowRequest::moneyOrPercent(const char *key) const
{
    const FlowKey &k = declared(key, Kind::MoneyOrPercent);
    if (m_values.value(QLatin1String(k.decidedBy)).toString() == QLatin1String("percent"))
        return FlowParams::percent(m_values, key, k.need, k.sign);
    return FlowParams::money(m_values, key, k.need, k.sign);
}

QString FlowRequest::choice(const char *key) const { return textValue(m_values, declared(key, Kind::Choice)); }
QString FlowRequest::text(const char *key) const { return textValue(m_values, declared(key, Kind::Text)); }

bool FlowRequest::flag(const char *key) const
{
    declared(key, Kind::Flag);
    return m_values.value(QLatin1String(key)).toBool(false);
}

FlowRequest FlowRequest::part(const char *key) const
{
    const std::vector<FlowKey> &parts = declared(key, Kind::Structure).parts;
    return FlowRequest(m_values.value(QLatin1String(key)).toObject(), FlowKeys(parts.begin(), parts.end()));
}

QJsonValue FlowRequest::nested(const char *key) const
{
    declared(key, Kind::Structure);
    return m_values.value(QLatin1String(key));
}
