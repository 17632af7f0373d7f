#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QtGlobal>

// How advanced a setting is: a settings list shows an item only while its
// level is not above the list's threshold. Stored as a 32-bit integer; the
// values between the named ones are as valid as the named ones.
enum EUsefulTypes : qint32 {
    UsefulEveryone = 0,
    UsefulAdministrator = 1,
    UsefulEngineer = 2,
    UsefulDeveloper = 3,
};

QDataStream &operator<<(QDataStream &out, EUsefulTypes level);
QDataStream &operator>>(QDataStream &in, EUsefulTypes &level);

Q_DECLARE_METATYPE(EUsefulTypes)
