#pragma once

#include <QJsonObject>
#include <QString>

// One document of the `config` table held as a value: its key and its JSON form.
// Records are copied by value and never destroyed through this interface. Two
// records of one kind are equal when their `toJson()` objects are equal.
class IConfig
{
public:
    virtual QString key() const = 0;
    virtual QJsonObject toJson() const = 0;

protected:
    IConfig() = default;
    IConfig(const IConfig &) = default;
    IConfig &operator=(const IConfig &) = default;
    ~IConfig() = default;
};
