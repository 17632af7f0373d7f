#pragma once

#include <QString>

// Read questions about one recipe change, by its uuid.
class RecipeChangeLogic
{
public:
    explicit RecipeChangeLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

private:
    QString m_uuid;
};
