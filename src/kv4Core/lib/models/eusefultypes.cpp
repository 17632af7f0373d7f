#include "eusefultypes.h"

QDataStream &operator<<(QDataStream &out, EUsefulTypes level)
{
    return out << qint32(level);
}

QDataStream &operator>>(QDataStream &in, EUsefulTypes &level)
{
    qint32 value = 0;
    in >> value;
    level = EUsefulTypes(value);
    return in;
}
