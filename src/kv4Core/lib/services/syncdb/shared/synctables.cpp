/*
 * Answers which synchronisation exchanges a table name takes part in, from one constant list of
 * names and role bits. The first look-up by name or by role builds an index over that list, a hash
 * from name to entry plus one list of names per role bit, and later look-ups read it. The index
 * holds pointers into the list, not copies, so the list must stay unchanged for as long as the
 * index is used.
 */
#include "synctables.h"

#include <QHash>

#include <array>
#include <bit>

namespace SyncTables {

namespace {

constexpr unsigned B = BackOffice;
constexpr unsigned S = InitDbServed;
constexpr unsigned A = InitDbAsked;
constexpr unsigned J = Journalled;
constexpr unsigned M = Merged;
constexpr unsigned V = Versioned;
// One more than the highest bit position in Role (Versioned is 1u << 6). A new role bit needs this
// raised too, since it sizes the array that names() indexes by bit position.
constexpr int RoleCount = 7;

const QList<Entry> Catalogue{
    {"config", B | S | A},
    {"user_general", B | S | A},
    {"client", B | S | A | J | M},
    {"shift", B | S | A | J | M},
    {"shift_amount", B | S | A | J},
    {"shift_transaction", B | S | A | J | M},
    {"finance_category", B | S | A},
    {"menu_category", B | S | A},
    {"menu", B | S | A | J | M},
    {"department", B | S | A},
    {"discount", B | S | A},
    {"discount_step", B | S | A},
    {"menu_group", B | S | A},
    {"menu_group_rule", B | S | A},
    {"n_plus_one_to_client", B | S | A},
    {"order", B | S | A | J | M | V},
    {"receipt", B | S | A | J | M | V},
    {"order_status", B | S | A},
    {"receipt_item", B | S | A | J | M | V},
    {"receipt_item_status_at", J | M | V},
    {"receipt_fiscal", B | S | A},
    {"payment_type", B | S | A},
    {"receipt_payment", B | S | A | J | M | V},
    {"hall", B | S | A},
    {"table", B | S | A},
    {"barcode", B | S | A},
    {"legal_entity", B | S | A},
    {"kkt", B | S | J},
    {"kkt_task", B | J | M},
    {"kkt_task_raw", B | J},
    {"printer", B | S | J},
    {"printer_task", B | J | M},
    {"acquiring", B | S | J},
    {"scanner", B | S | J},
    {"kkt_payment_object", B | S},
    {"recipe_change", B | S | A},
    {"recipe_change_to", B | S | A},
    {"recipe_change_to_size", B | S | A},
    {"recipe_size", B | S | A},
    {"recipe_item", B | S | A},
    {"recipe", B | S | A},
    {"scale", B | S | J},
    {"nomenclature", B | S | A},
    {"receipt_item_recipe_change", B | S | A | J | M | V},
    {"recipe_change_group", B | S | A},
    {"recipe_change_group_rule", B | S | A},
    {"tap", B | S | A},
    {"keg", B | S | A | J | M},
    {"keg_action", B | S | A | J | M},
    {"order_screen_app", B | S | J},
    {"promo_image", B | S},
    {"warehouse", B | S},
    {"warehouse_remaining", B | S},
    {"warehouse_writeoff_reason", B | S | A},
    {"nomenclature_category", B | S},
    {"nomenclature_packaging", B | S},
    {"barcode_truesign_remain", B},
    {"receipt_manual", B},
    {"receipt_manual_item", B},
    {"supplier", B},
    {"table_booking", B},
    {"table_booking_to_table", B},
    {"orders", Rest, "/orders"},
    {"warehouse_writeoff", Rest, "/warehouse/writeoffs"},
    {"warehouse_invoice", Rest, "/warehouse/invoices"},
    {"warehouse_inventory", Rest, "/warehouse/inventories"},
};

struct Index
{
    QHash<QString, const Entry *> byName;
    std::array<QStringList, RoleCount> byRole;

    Index()
    {
        for (const Entry &entry : Catalogue) {
            const QString name = QString::fromLatin1(entry.name);
            // A name must be listed once: a second insert would replace the first entry here,
            // while the role lists would carry the name twice.
            byName.insert(name, &entry);
            for (int bit = 0; bit < RoleCount; ++bit) {
                // An entry joins one list per set bit: "shift_amount" has 1 + 2 + 4 + 8 = 15 and
                // so lands in lists 0 to 3.
                if (entry.roles & (1u << bit))
                    byRole[bit] << name;
            }
        }
    }
};

const Index &index()
{
    static const Index built;
    return built;
}

} // namespace

const QList<Entry> &all()
{
    return Catalogue;
}

const QStringList &names(Role role)
{
    // The bit's position is the list's index: Journalled is 8, so list 3. Pass exactly one role,
    // because a mask of several would yield only the lowest one's list.
    return index().byRole[std::countr_zero(unsigned(role))];
}

bool has(const QString &name, unsigned roles)
{
    // An unknown name gives a null pointer, which reads as having no role.
    const Entry *entry = index().byName.value(name);
    return entry && (entry->roles & roles) != 0;
}

QString restPath(const QString &name)
{
    const Entry *entry = index().byName.value(name);
    return entry && entry->restPath ? QString::fromLatin1(entry->restPath) : QString();
}

} // namespace SyncTables
