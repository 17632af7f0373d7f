#include "registryrequests.h"

#include <QJsonArray>

namespace RegistryRequests {

namespace {

QJsonValue named(FlowKey::Names names, const Rows &rows)
{
    switch (names) {
    case FlowKey::Names::Order: return rows.order;
    case FlowKey::Names::Line: return rows.line;
    case FlowKey::Names::Receipt: return rows.receipt;
    case FlowKey::Names::Nothing: break;
    }
    return QStringLiteral("x-1");
}

// The empty container the key's own reader takes.
QJsonValue emptyStructure(const FlowKey &key)
{
    try {
        key.structure(QJsonObject(), key.name);
        return QJsonObject();
    } catch (...) {
        return QJsonArray();
    }
}

} // namespace

QJsonValue sample(const FlowKey &key, const Rows &rows)
{
    using Kind = FlowKey::Kind;
    switch (key.kind) {
    case Kind::Money: return 100;
    case Kind::Percent: return 10;
    case Kind::Quantity: return 1;
    case Kind::Id: return 7;
    case Kind::Moment: return 1000;
    case Kind::Count: return 1;
    case Kind::MoneyOrPercent: return 5;
    case Kind::Uuid: return named(key.names, rows);
    case Kind::UuidList:
        return key.names == FlowKey::Names::Nothing ? QJsonArray() : QJsonArray{named(key.names, rows)};
    case Kind::IdList: return QJsonArray{7};
    case Kind::Choice: return key.choices.value(0);
    case Kind::Text: return QStringLiteral("t");
    case Kind::Flag: return false;
    case Kind::Structure: return emptyStructure(key);
    }
    return QJsonValue();
}

QJsonObject request(const FlowKeys &keys, const Rows &rows)
{
    QJsonObject out;
    for (const FlowKey &key : keys)
        out.insert(QLatin1String(key.name), sample(key, rows));
    return out;
}

} // namespace RegistryRequests
