#pragma once

#include <QFuture>

class KktPaymentObject;
class Menu;
class Nomenclature;

// Read questions about one menu position, by its id.
class MenuLogic
{
public:
    explicit MenuLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The menu position, or a default one when none is stored.
    QFuture<Menu> menu() const;
    // The nomenclature the position sells, or a default one.
    QFuture<Nomenclature> nomenclature() const;
    // The fiscal payment object of the position (empty fields when it has
    // none), or a default one when the position is not stored.
    QFuture<KktPaymentObject> kktPaymentObject() const;

private:
    int m_id = 0;
};
