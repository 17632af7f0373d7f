#pragma once

#include <QJsonObject>
#include <QString>

// Keys (uuids, ids, configuration keys) are short texts: a uuid has 36
// characters. One far longer is broken or hostile, and once stored it slows
// every lookup and merge that reads it, so it is refused where it comes in.
constexpr qsizetype MaxKeyLength = 64;

// Whether a JSON member of this name holds a key: "uuid", "id", "key", a name
// ending in "_uuid", "_id" or "_key", or a list of them ("uuids", "..._uuids", "..._ids").
bool isKeyMember(const QString &name);

// A key member found longer than MaxKeyLength: its name and its length.
struct OversizedKey
{
    QString member;
    qsizetype length = 0;

    explicit operator bool() const { return !member.isEmpty(); }
};

// The first key member, at any depth of `object` (objects inside lists
// included), whose text, or a text in whose list, is longer than
// MaxKeyLength; empty when there is none. Numbers are never too long.
OversizedKey oversizedKey(const QJsonObject &object);
