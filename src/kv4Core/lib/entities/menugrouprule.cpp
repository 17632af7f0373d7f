#include "menugrouprule.h"

QString MenuGroupRule::tableName() const { return QStringLiteral("menu_group_rule"); }
