/*
 * Classifies a back-office error reply and words it for the user, reading the JSON body first and
 * the HTTP status second. The predicates build on each other: access rejection rests on the
 * general rejection test, which rests on the presence of an API code.
 */
#include "kvapiexception.h"

#include <QCoreApplication>

namespace {

QString apiTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QString apiCodeText(int code)
{
    switch (code) {
    case 1001: return apiTr("Требуется uuid");
    case 1002: return apiTr("Запрос на регистрацию уже отправлен");
    case 1003: return apiTr("Терминал с таким uuid уже зарегистрирован в системе");
    case 1004: return apiTr("X-App требуется в заголовке");
    case 1005: return apiTr("X-Version-Name требуется в заголовке");
    case 1006: return apiTr("X-Version-Code требуется в заголовке");
    case 1007: return apiTr("Версия программы устарела, обновите программу");
    case 1008: return apiTr("Терминал с таким uuid уже зарегистрирован в системе");
    case 1010: return apiTr("Точка продаж неактивна");
    case 1011: return apiTr("Терминал отключён");
    // Empty means "no own wording", which sends text() on to its more general messages.
    default: return {};
    }
}

} // namespace

int KVAPIException::code() const
{
    const QJsonValue value = apiBody.value(QLatin1String("code"));
    if (value.isNull())
        return 500;
    return value.toInt(0);
}

bool KVAPIException::hasApiCode() const
{
    const QJsonValue value = apiBody.value(QLatin1String("code"));
    // A string such as "1010" does not count, nor does 1000 itself.
    return value.isDouble() && value.toInt(0) > 1000;
}

bool KVAPIException::isRejected() const
{
    return hasApiCode() || httpStatus == 401 || httpStatus == 403 || httpStatus == 422;
}

bool KVAPIException::isAccessRejected() const
{
    // An API code outranks the status: 1007 with status 401 is a rejection, yet not an access
    // rejection.
    if (!hasApiCode())
        return isRejected();
    const int apiCode = code();
    return apiCode == 1010 || apiCode == 1011;
}

QString KVAPIException::text() const
{
    const QString byCode = apiCodeText(apiBody.value(QLatin1String("code")).toInt(0));
    if (!byCode.isEmpty())
        return byCode;
    // Reached by codes without an entry above, such as 1009, and by bare refusing statuses.
    if (isRejected())
        return apiTr("Терминал отключён или не зарегистрирован");
    return NetworkException::text();
}

QString KVAPIException::description() const
{
    const QJsonValue value = apiBody.value(QLatin1String("message"));
    if (value.isNull())
        return NetworkException::description();
    return value.toString();
}
