#pragma once

#include "flows/flowrequest.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Requests made from what the flow registry declares, for the tests that walk
// every registered flow: a value of each key's kind that the key admits, with
// the uuid keys naming the rows of the fixture.
namespace RegistryRequests {

// The rows a uuid key is filled with, by what it names.
struct Rows
{
    QString order;
    QString line;
    QString receipt;
};

// An admitted value of the key: a sum of 100, a percent of 10, a quantity of
// 1, the id 7, the moment 1000, the count 1, the row it names (a made-up
// uuid when it names none), a list of the line (or none), [7], the first
// choice, the text "t", false, and the empty object or array its own reader
// takes.
QJsonValue sample(const FlowKey &key, const Rows &rows);
// Every declared key with its sample.
QJsonObject request(const FlowKeys &keys, const Rows &rows);
} // namespace RegistryRequests
