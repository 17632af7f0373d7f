#pragma once

#include <QJsonObject>
#include <QString>

// The arguments of a flow call as they go into a log record: compact JSON with
// the values of secret keys (PIN codes, passwords, tokens, logins and the like)
// masked at any depth, cut after its first `maxBytes` bytes.
QString loggedFlowArguments(const QJsonObject &args, int maxBytes = 1024);
// The arguments with the values of secret keys masked at any depth.
QJsonObject maskedFlowArguments(const QJsonObject &args);
