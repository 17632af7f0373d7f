#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The service menu's access code, four digits that change every day. Without
// a secret (the build setting KV_SERVICE_MENU_SECRET is empty) it is the day
// and month digits reversed; with one, four digits of an HMAC-SHA256 of the
// date under the secret, so that knowing the rule is not enough.
class ServiceMenuCode
{
public:
    static QString codeFor(const QDate &date, const QByteArray &secret);
    // True when `code` is today's code under the build's secret.
    static bool isValid(const QString &code);
};
