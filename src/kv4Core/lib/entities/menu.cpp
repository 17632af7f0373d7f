#include "menu.h"

QString Menu::tableName() const { return QStringLiteral("menu"); }
