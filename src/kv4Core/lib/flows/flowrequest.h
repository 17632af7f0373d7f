#pragma once

#include "flows/flowparams.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One key a flow reads from its request, declared with the kind of value it
// holds. The kinds are read by the strict readers of FlowParams; a choice
// takes only its listed texts; a structure (a nested document) is checked by
// its own reader, which throws TextException("Неверные данные", key).
struct FlowKey
{
    enum class Kind {
        Money,
        Percent,
        Quantity,
        Id,
        Moment,
        Count,
        Uuid,
        UuidList,
        IdList,
        MoneyOrPercent,
        Choice,
        Text,
        Flag,
        Structure,
    };
    // What a uuid key names, so that a run over every flow can fill it.
    enum class Names { Nothing, Order, Line, Receipt };
    // The longest free text a key takes, in UTF-16 code units: a comment, a
    // name or a marking code is far shorter, and a row carrying several of
    // them stays well inside what the back office takes in one request, so one
    // text cannot make its journal row too large to send. A uuid is bounded
    // far tighter, as every key is (MaxKeyLength).
    static constexpr qsizetype MaxTextLength = 1000;
    using Need = FlowParams::Need;
    using Sign = FlowParams::Sign;

    const char *name = "";
    // For MoneyOrPercent: the key whose text "percent" makes this one a percent.
    const char *decidedBy = "";
    Kind kind = Kind::Text;
    Need need = Need::Optional;
    Sign sign = Sign::NonNegative;
    FlowParams::TextForm textForm = FlowParams::TextForm::Refused;
    QStringList choices;
    Names names = Names::Nothing;
    std::function<void(const QJsonValue &value, const char *key)> structure;

    static FlowKey money(const char *name, Need need = Need::Required, Sign sign = Sign::NonNegative);
    static FlowKey percent(const char *name, Need need = Need::Required, Sign sign = Sign::NonNegative);
    static FlowKey quantity(const char *name, Need need = Need::Optional, Sign sign = Sign::Any);
    static FlowKey id(const char *name, Need need = Need::Optional);
    static FlowKey moment(const char *name, Need need = Need::Optional);
    static FlowKey count(const char *name, Need need = Need::Optional,
                         FlowParams::TextForm textForm = FlowParams::TextForm::Refused);
    static FlowKey uuid(const char *name, Need need = Need::Optional, Names names = Names::Nothing);
    static FlowKey uuids(const char *name, Names names = Names::Nothing);
    static FlowKey ids(const char *name);
    // A signed percent when the key `decidedBy` holds "percent", else signed money.
    static FlowKey moneyOrPercent(const char *name, const char *decidedBy);
    static FlowKey choice(const char *name, QStringList choices, Need need = Need::Optional);
    static FlowKey text(const char *name, Need need = Need::Optional);
    static FlowKey flag(const char *name);
    static FlowKey nested(const char *name, std::function<void(const QJsonValue &, const char *)> check);
    // A nested object whose own keys are declared: read it with `FlowRequest::part`.
    static FlowKey object(const char *name, std::vector<FlowKey> keys);
    std::vector<FlowKey> parts;
};
using FlowKeys = QList<FlowKey>;

// The request a flow is given: the values sent to it, readable only through
// the keys its class declares (`Class::requestKeys()`), each by the reader of
// its kind. The registry checks every declared key before the flow is made
// (`refusal`), so a flow never sees a value its keys do not admit; reading a
// key that is not declared, or by another kind, is a fault of the flow and
// throws TextException("Неверные данные", "<key>: не объявлен").
class FlowRequest
{
public:
    FlowRequest() = default;
    FlowRequest(QJsonObject values, FlowKeys keys);

    // The first declared key whose value its kind refuses, with the reader's
    // exception; nothing when every key is admitted.
    void check() const;
    const FlowKeys &keys() const { return m_keys; }

    // The key was sent (any value, null included).
    bool has(const char *key) const;
    int money(const char *key) const;
    int percent(const char *key) const;
    double quantity(const char *key) const;
    int id(const char *key) const;
    qint64 moment(const char *key) const;
    int count(const char *key) const;
    QString uuid(const char *key) const;
    QList<QString> uuids(const char *key) const;
    QList<int> ids(const char *key) const;
    int moneyOrPercent(const char *key) const;
    QString choice(const char *key) const;
    QString text(const char *key) const;
    bool flag(const char *key) const;
    // A nested document, already checked by its own reader; read it with that reader.
    QJsonValue nested(const char *key) const;
    // A nested object declared with keys of its own, as a request of them.
    FlowRequest part(const char *key) const;

private:
    // The request as sent, for the test doubles that keep what they were asked.
    friend struct FlowRequestRecord;

    const FlowKey &declared(const char *key, FlowKey::Kind kind) const;

    QJsonObject m_values;
    FlowKeys m_keys;
};
