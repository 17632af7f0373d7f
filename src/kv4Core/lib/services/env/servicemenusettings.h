#pragma once

#include <QString>

class QJsonObject;

// The options the service menu may change in the running environment, and the
// check every change passes before the environment service sees it: only the
// menu's own keys, each with a value of its type and within its range.
class ServiceMenuSettings
{
public:
    static constexpr int LowestPushLevel = 0;
    static constexpr int HighestPushLevel = 4;

    // Empty when `values` may be applied as they are; otherwise what is wrong
    // with them, for the operator. Nothing is applied from a refused set.
    static QString refusal(const QJsonObject &values);
};
