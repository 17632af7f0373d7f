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
double number(const QJsonObject &params, const char *key);
} // namespace FlowParams
