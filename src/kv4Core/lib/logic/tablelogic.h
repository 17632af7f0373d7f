#pragma once

#include <QString>

// Read questions about one table of a hall, by its uuid.
class TableLogic
{
public:
    explicit TableLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

private:
    QString m_uuid;
};
