#include "keybound.h"

#include <QJsonArray>

namespace {

OversizedKey inValue(const QString &member, const QJsonValue &value, bool keyMember);

OversizedKey inArray(const QString &member, const QJsonArray &array, bool keyMember)
{
    for (const QJsonValue &element : array) {
        if (const OversizedKey found = inValue(member, element, keyMember))
            return found;
    }
    return {};
}

OversizedKey inValue(const QString &member, const QJsonValue &value, bool keyMember)
{
    if (value.isObject())
        return oversizedKey(value.toObject());
    if (value.isArray())
        return inArray(member, value.toArray(), keyMember);
    if (keyMember && value.isString()) {
        const qsizetype length = value.toString().size();
        if (length > MaxKeyLength)
            return {member, length};
    }
    return {};
}

} // namespace

bool isKeyMember(const QString &name)
{
    const auto namesOneKey = [](const QString &key) {
        return key == QLatin1String("uuid") || key == QLatin1String("id") || key == QLatin1String("key")
               || key.endsWith(QLatin1String("_uuid")) || key.endsWith(QLatin1String("_id"))
               || key.endsWith(QLatin1String("_key"));
    };
    return namesOneKey(name) || (name.endsWith(QLatin1Char('s')) && namesOneKey(name.chopped(1)));
}

OversizedKey oversizedKey(const QJsonObject &object)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (const OversizedKey found = inValue(it.key(), it.value(), isKeyMember(it.key())))
            return found;
    }
    return {};
}
