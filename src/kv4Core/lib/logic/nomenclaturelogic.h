#pragma once

#include <QFuture>

class Nomenclature;

// Read questions about one nomenclature record, by its id. Removed rows are
// found like live ones; a failing statement leaves its DBException in the future.
class NomenclatureLogic
{
public:
    explicit NomenclatureLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The nomenclature, or a default one (id 0) when none is stored.
    QFuture<Nomenclature> nomenclature() const;
    // How many recipes (removed ones too) name the nomenclature.
    QFuture<int> recipeCount() const;

private:
    int m_id = 0;
};
