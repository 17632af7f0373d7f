#pragma once

#include <QFuture>
#include <QString>

#include <utility>

class Keg;
class Tap;

// Read questions about one tap, by its id written as text.
class TapLogic
{
public:
    explicit TapLogic(QString tapId) : m_tapId(std::move(tapId)) {}

    QString tapId() const { return m_tapId; }

    // The stored tap, deleted or not, or a default one (empty id).
    QFuture<Tap> tap() const;
    // The live keg hanging on the tap, or a default one (empty uuid) when the
    // tap carries none or does not exist.
    QFuture<Keg> keg() const;

private:
    QString m_tapId;
};
