#include "servedrows.h"

#include "repos/versionclock.h"
#include "services/kvapi/supportsecret.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ServedRows {

namespace {

const QString ConfigTable = QStringLiteral("config");

// Text that holds a JSON object or array: its value; otherwise undefined.
QJsonValue jsonInText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty() || (trimmed.front() != QLatin1Char('{') && trimmed.front() != QLatin1Char('[')))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

QString compactText(const QJsonValue &value)
{
    const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// A text value as it is served: JSON inside it without its credentials. Text
// that loses nothing stays exactly as stored.
QJsonValue servedText(const QJsonValue &value)
{
    const QJsonValue inner = jsonInText(value.toString());
    if (inner.isUndefined())
        return value;
    const QJsonValue kept = withoutCredentials(inner);
    return kept == inner ? value : QJsonValue(compactText(kept));
}

QJsonObject servedObject(const QJsonObject &object)
{
    QJsonObject kept;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!isCredential(it.key()))
            kept.insert(it.key(), withoutCredentials(it.value()));
    }
    return kept;
}

// A row of the configuration: its key names the value. A credential held
// plainly under a credential's name goes whole; a JSON value loses its credentials.
bool servedConfigRow(QJsonObject *row)
{
    const QString key = row->value(QLatin1String("key")).toString();
    // This terminal's own: its secret for support, its clock's offset.
    if (key == SupportSecret::configKey() || key == QLatin1String(VersionClock::KeptOffsetKey))
        return false;
    const QJsonValue value = row->value(QLatin1String("value"));
    if (isCredential(key) && jsonInText(value.toString()).isUndefined())
        return false;
    return true;
}

} // namespace

bool isCredential(const QString &name)
{
    static const QStringList exact{
        QStringLiteral("login"),  QStringLiteral("username"),      QStringLiteral("user_name"),
        QStringLiteral("pass"),   QStringLiteral("passwd"),        QStringLiteral("pwd"),
        QStringLiteral("apikey"), QStringLiteral("authorization"), QStringLiteral("credentials"),
    };
    static const QStringList parts{QStringLiteral("password"), QStringLiteral("secret"), QStringLiteral("token")};
    QString normal = name.toLower();
    normal.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (exact.contains(normal) || normal.endsWith(QLatin1String("_key")))
        return true;
    for (const QString &part : parts) {
        if (normal.contains(part))
            return true;
    }
    return false;
}

QJsonValue withoutCredentials(const QJsonValue &value)
{
    if (value.isObject())
        return servedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray kept;
        for (const QJsonValue &element : value.toArray())
            kept.append(withoutCredentials(element));
        return kept;
    }
    if (value.isString())
        return servedText(value);
    return value;
}

QJsonArray served(const QString &table, const QJsonArray &rows)
{
    const bool config = table == ConfigTable;
    QJsonArray result;
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        if (config && !servedConfigRow(&row))
            continue;
        result.append(servedObject(row));
    }
    return result;
}

} // namespace ServedRows
