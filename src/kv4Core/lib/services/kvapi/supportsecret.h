#pragma once

#include <QByteArray>
#include <QString>

// The secret that support gives with the support login form
// ("tenant/terminal-id/secret") to act as another terminal of the tenant. The
// terminal keeps only a salted digest of it, in the `config` row
// "support-secret" as "<salt hex>:<PBKDF2-SHA256 hex>"; without that row no
// support login is accepted. The secret is compared in lower case, as the
// typed domain is lower-cased.
class SupportSecret
{
public:
    SupportSecret() = delete;

    static QString configKey() { return QStringLiteral("support-secret"); }

    // The stored form of `secret` under `salt`.
    static QString digest(const QString &secret, const QByteArray &salt);
    // True when a digest is stored and `secret` gives it.
    static bool matches(const QString &secret);
};
