#pragma once

#include <QString>

class UserAccessService;

// The rights that guard the families of flows run by name: bookings
// ("edit_order", "remove_order"), kegs ("edit_openned_keg") and the menu's stop
// list and favourites ("edit_menu"). Throws TextException("Недостаточно прав",
// the action's name) when the signed-in user lacks the right, or when there is
// no rights service to ask.
void requireFlowRight(const UserAccessService *rights, const QString &action);
