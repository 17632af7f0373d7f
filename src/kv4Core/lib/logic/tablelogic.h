#pragma once

#include <QFuture>
#include <QString>

class Table;

// Read questions about one table of a hall, by its uuid.
class TableLogic
{
public:
    explicit TableLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // The stored table, or a default one (empty uuid) when none is stored.
    QFuture<Table> tableLogic() const;

private:
    QString m_uuid;
};
