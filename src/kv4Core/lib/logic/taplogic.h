#pragma once

#include <QString>

#include <utility>

// Read questions about one tap, by its id written as text.
class TapLogic
{
public:
    explicit TapLogic(QString tapId) : m_tapId(std::move(tapId)) {}

    QString tapId() const { return m_tapId; }

private:
    QString m_tapId;
};
