#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariantList>

// The kitchen departments a terminal serves ("departmentsId" of its
// configuration), as values to bind: each element's whole-number value, 0 for
// an element that is none (a text, 2.5).
QVariantList departmentIds(const QJsonArray &ids);
