#pragma once

#include <QFuture>
#include <QList>
#include <QMultiMap>
#include <QString>

class Discount;
class KktPaymentObject;
class Menu;
class Nomenclature;
struct TruesignGtin;

// Read questions about one menu position, by its id, and about the promotion
// rules that tie menu positions to "n_plus_one" discounts. A promotion key is
// "<menu id>-<recipe id>"; recipe 0 stands for the position whatever its
// recipe. A missing row gives the default value; a failing statement leaves its
// DBException in the future.
class MenuLogic
{
public:
    explicit MenuLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The menu position, or a default one when none is stored.
    QFuture<Menu> menu() const;
    // The first menu position of that nomenclature (removed ones too); the held id plays no part.
    QFuture<Menu> byNomenclature(int nomenclatureId) const;
    // The nomenclature the position sells, or a default one.
    QFuture<Nomenclature> nomenclature() const;
    // The fiscal payment object of the position (empty fields when it has
    // none), or a default one when the position is not stored.
    QFuture<KktPaymentObject> kktPaymentObject() const;
    // A live "n_plus_one" discount with a rule naming this position (and the
    // recipe, unless `recipeId` is 0); a default one when there is none.
    QFuture<Discount> discountMenu(int recipeId) const;
    // The ids of the recipe-change groups that apply to this position, joined
    // by ","; empty when none does.
    QFuture<QString> groupsRecipeChange(int menuCategoryId) const;
    // True when the position's nomenclature has recipes and some recipe-change group applies.
    QFuture<bool> isMod(int menuCategoryId) const;
    // Every promoted key with the ids of its discounts.
    QFuture<QMultiMap<QString, int>> menusPromo() const;
    // The keys the including rules of that discount name, in row order (a pair
    // named twice is listed twice).
    QFuture<QList<QString>> promoByDiscount(int discountId) const;
    // The marking barcode of the position: bound directly before through its
    // nomenclature, a main one before others, then the lowest id; with the
    // quantity left at the position's legal entity.
    QFuture<TruesignGtin> truesignGtin() const;

private:
    int m_id = 0;
};
